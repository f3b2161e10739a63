// Runs a Java program's main on a core started in this process as the services layer lays a
// run out (temporary roots, the native memory manager's area, the Java heap), with every
// native of the ROM's classes bound, over a JAR or class directory mounted as "/app.jar".
#pragma once

#include <cstdint>
#include <string>

namespace natives_test {

struct JavaRunResult {
    int exitCode = -1;
    std::string out; // System.out
    std::string vmOutput; // the VM's own messages
};

// `beforeMain` runs once the core's sections are reset, before the main class loads;
// `areaBytes` holds the roots, the native memory manager's 1 MB and the Java heap.
JavaRunResult RunJavaMain(const std::string& jarPath, const char* mainClass,
    void (*beforeMain)() = nullptr, std::int32_t areaBytes = 16 << 20);

} // namespace natives_test
