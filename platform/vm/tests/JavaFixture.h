// The core's test fixtures: parser memory that can run out, and the shared helpers for the real
// Java tools (javac, jar, javap -v as the oracle for the parser) and scratch files.
#pragma once

#include "platform/testsupport/Files.h"
#include "platform/testsupport/Java.h"
#include "platform/vm/ClassFile.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform::vm::test {

// Parser memory from malloc, freed with the arena; after `allowedBlocks` blocks (when not -1)
// it answers null, as a full chunk would.
class TestArena {
public:
    explicit TestArena(int allowedBlocks = -1)
        : m_allowed(allowedBlocks)
    {
    }
    ClassFileAllocator Allocator() { return { &TestArena::Allocate, this }; }
    int Blocks() const { return static_cast<int>(m_blocks.size()); }

private:
    static void* Allocate(void* context, std::size_t sizeBytes)
    {
        auto* arena = static_cast<TestArena*>(context);
        if (arena->m_allowed >= 0 && arena->Blocks() >= arena->m_allowed)
            return nullptr;
        void* block = std::malloc(sizeBytes ? sizeBytes : 1);
        arena->m_blocks.emplace_back(static_cast<std::uint8_t*>(block));
        return block;
    }
    struct Free {
        void operator()(std::uint8_t* block) const { std::free(block); }
    };
    std::vector<std::unique_ptr<std::uint8_t, Free>> m_blocks;
    int m_allowed;
};

// The shared helpers under the names the core's tests use.
using testsupport::BuildJar;
using testsupport::ClassNamesUnder;
using testsupport::CompileJava;
using testsupport::Javap;
using testsupport::JavapClass;
using testsupport::JavapConstant;
using testsupport::JavapHandler;
using testsupport::JavapMember;
using testsupport::ParseJavap;
using testsupport::ParseJavapClasses;
using testsupport::ReadFileBytes;
using testsupport::ReadTextFile;
using testsupport::RunTool;
using testsupport::ScratchDir;
using testsupport::WriteFileBytes;
using testsupport::WriteTextFile;

} // namespace platform::vm::test
