// A port table for the toolkit's tests, standing for the graphics port and the services layer's
// memory: movable memory whose compacting mode (on by default) moves every unlocked block at
// each allocation, so code that keeps an address across an unlock reads freed memory (which is
// poisoned, and AddressSanitizer stops); freed plain memory poisoned the same way; a draw log;
// scripted fonts (1 fixed: 6 px a character, 12 high; 2 proportional: 2 to 9 px, 14 high;
// 3 and 4 of heights 1 and 0 for the edges);
// an error slot that throws ToolkitError; and faults to inject. One at a time per process.
// TestComponents.h builds components over it for the tests of every toolkit class.
#pragma once

#include "graphics/GUIToolKitPortTable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace toolkit_test {

struct ToolkitError {
    int32_t number;
};

constexpr int32_t kFixedFont = 1;
constexpr int32_t kProportionalFont = 2;
constexpr int32_t kTinyFont = 3; // 4 px a character, 1 high
constexpr int32_t kBrokenFont = 4; // 6 px a character, 0 high (a font the port failed to make)

// The width of a character in the proportional font.
int32_t ProportionalWidth(char16_t c);

struct FakeContext {
    int32_t surface;
    QmRect clip;
    uint32_t colour;
    int32_t font;
    int32_t strokeStyle;
};

class FakePort {
public:
    FakePort();
    ~FakePort();
    FakePort(const FakePort&) = delete;
    FakePort& operator=(const FakePort&) = delete;

    static FakePort& Current();
    static FakePort* CurrentOrNull();
    const GUIToolKitPortTable* Table() const;

    // Settings and faults, each read when its slot is called.
    bool compacting = true;
    int32_t screenSurface = 0; // -1: no screen surface
    int32_t screenWidth = 240;
    int32_t screenHeight = 320;
    int32_t layoutMode = 2;
    int32_t imageWidth = 16; // every image's size
    int32_t imageHeight = 16;
    int32_t defaultFont = kFixedFont; // -1: slot 7 fails
    bool failContexts = false;
    int32_t plainAllocsLeft = -1; // allocations of slot 1 that succeed; -1 without end
    int32_t handleAllocsLeft = -1; // the same for slot 3
    int32_t qgurResult = 0; // what QgurInitialize answers
    int32_t qgurCalls = 0;
    int32_t confirmAnswer = 0; // what the built-in confirmation box answers

    // Every slot call that matters to a test, as text ("destroyContext 100", "fill 100 (0,0,
    // 10,10) clip (0,0,240,320) colour 0x112233"), in order.
    std::vector<std::string> log;
    std::vector<std::string> DrawLog() const; // the drawing entries only
    void ClearLog() { log.clear(); }
    // Misuse the port saw: unbalanced unlocks, frees of unknown or locked blocks.
    std::vector<std::string> faults;

    int32_t LiveHandles() const;
    int32_t LockedHandles() const;
    int32_t LivePointers() const { return static_cast<int32_t>(m_pointers.size()); }
    int32_t Moves() const { return m_moves; }
    const FakeContext* Context(int32_t context) const;

    // Slot bodies.
    void* AllocPointer(int32_t size);
    void FreePointer(void* pointer);
    intptr_t AllocHandle(int32_t size);
    void FreeHandle(intptr_t handle);
    void* Lock(intptr_t handle);
    void Unlock(intptr_t handle);
    int32_t CreateContext(int32_t surface);
    void DestroyContext(int32_t context);
    FakeContext* MutableContext(int32_t context);

private:
    struct Block {
        uint8_t* data;
        int32_t size;
        int32_t locks;
        bool live;
    };
    Block* Find(intptr_t handle);
    void Compact();

    std::vector<Block> m_blocks;
    std::map<void*, int32_t> m_pointers;
    std::map<int32_t, FakeContext> m_contexts;
    int32_t m_nextContext = 100;
    int32_t m_moves = 0;
};

std::string RectText(const QmRect& r);

} // namespace toolkit_test
