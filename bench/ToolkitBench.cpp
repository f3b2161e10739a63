// The toolkit's kernel: a typed field read (QginObjectGetWord: handle check, lock, tag compare,
// unlock) against a plain struct read, and a full repaint of a container of 50 children (show
// pass and painting each child clipped), the baseline for the toolkit's component classes; and
// a text layout of 5 KB and of 50 KB of characters against one pass that measures each
// character once (the same ratio at both sizes shows the layout linear in the text). The port
// under it is a plain one of this file: movable blocks that never move, drawing counted, and a
// fit count that, like the port's font measuring, walks every character it is given. For
// A radio-button group of 1,000 items: appending them one by one (each insertion lays the list
// out again, as the list box does) beside one layout of the finished list, and a key step (down
// or up, then the repaint of the group) against the 33 ms paint tick, whose goal is 4 ms. For
// instruction counts run the repaint case under callgrind: valgrind --tool=callgrind
// build/bench/bench/toolkit_bench
// --benchmark_filter=repaint --benchmark_repetitions=1 --benchmark_min_time=1000x
#include "bench/support/Ratios.h"
#include "graphics/GUIToolKitPortTable.h"
#include "platform/vm/VmSections.h"
#include "toolkit/Qgin.h"
#include "toolkit/QginChoiceGroup.h"
#include "toolkit/QginContainer.h"
#include "toolkit/QginEvent.h"
#include "toolkit/QginGraphics.h"
#include "toolkit/QginListBox.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginText.h"
#include "toolkit/QginTextLayout.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Block {
    void* data;
    int32_t locks;
};

std::vector<Block> g_blocks;
std::vector<Block>& Blocks() { return g_blocks; }

int64_t g_fills = 0;
QmRect g_clip { 0, 0, 240, 320 };

void Error(int32_t) { std::abort(); }

int32_t CharWidth(char16_t c) { return c == u' ' ? 3 : c == u'i' || c == u'l' ? 2 : 6; }
int32_t CharsWidth(int32_t, const char16_t* characters, int32_t count)
{
    int32_t width = 0;
    for (int32_t i = 0; i < count; ++i)
        width += CharWidth(characters[i]);
    return width;
}
// Measures the whole run, as the port's text extent does, then counts what fits.
int32_t CountCharsInWidth(int32_t, const char16_t* characters, int32_t count, int32_t width)
{
    int32_t used = 0, fit = 0;
    for (int32_t i = 0; i < count; ++i) {
        used += CharWidth(characters[i]);
        if (used <= width)
            fit = i + 1;
    }
    return fit;
}
void* AllocPointer(int32_t size) { return std::calloc(1, static_cast<size_t>(size)); }
void FreePointer(void* p) { std::free(p); }
intptr_t AllocHandle(int32_t size)
{
    Blocks().push_back({ std::calloc(1, static_cast<size_t>(size)), 0 });
    return static_cast<intptr_t>(Blocks().size());
}
void FreeHandle(intptr_t h)
{
    Block& b = Blocks()[static_cast<size_t>(h - 1)];
    std::free(b.data);
    b.data = nullptr;
}
void* Lock(intptr_t h)
{
    Block& b = Blocks()[static_cast<size_t>(h - 1)];
    ++b.locks;
    return b.data;
}
void Unlock(intptr_t h) { --Blocks()[static_cast<size_t>(h - 1)].locks; }

const GUIToolKitPortTable kPort = {
    Error,
    AllocPointer,
    FreePointer,
    AllocHandle,
    FreeHandle,
    Lock,
    Unlock,
    [](int32_t) { return 1; },
    [](int32_t) { return 12; },
    CharsWidth,
    CountCharsInWidth,
    [](int32_t) { return 100; },
    [](int32_t) {},
    [](int32_t) { return 1; },
    [](int32_t, int32_t) {},
    [](int32_t) { return 0u; },
    [](int32_t, uint32_t) {},
    [](int32_t) { return 0; },
    [](int32_t, int32_t) {},
    [](int32_t, QmRect* out) { *out = g_clip; },
    [](int32_t, const QmRect* clip) { g_clip = *clip; },
    [](int32_t) { return 0; },
    [](int32_t) { return 0; },
    [](int32_t) { return 240; },
    [](int32_t) { return 320; },
    [](const char16_t*, int32_t, int32_t) {},
    [] {},
    [](int32_t) {},
    [](const QmRect*, int32_t w, int32_t) { return w; },
    [](int32_t) {},
    [] {},
    [](int32_t out[9]) {
        for (int i = 0; i < 9; ++i)
            out[i] = 0;
    },
    [] {},
    [](int32_t) {},
    [](int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; },
    [](int32_t, const QmRect*) { return 0; },
    [](int32_t, const QmRect*) {
        ++g_fills;
        return 0;
    },
    [](int32_t, const char16_t*, int32_t, int32_t, int32_t) { return 0; },
    [](int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; },
    [](int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; },
    [](int32_t, const uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; },
    [](int32_t, int32_t, int32_t, const char16_t*, int32_t, const char16_t*, int32_t) { return 0; },
};

int32_t Sink(int32_t, const QginGUIEvent*) { return 1; }

// A child that fills its bounds when painted, as the simplest component classes do.
int32_t ChildHandler(QginComEvent* event)
{
    if (event->number == QG_COM_EVT_PAINT) {
        const int32_t c = event->component;
        const QmRect bounds { QginComponentGetX(c), QginComponentGetY(c), QginComponentGetWidth(c),
            QginComponentGetHeight(c) };
        QginGraphicsSetColor(event->param1, QginComponentGetBackgroundColor(c));
        QginGraphicsFillRect(event->param1, &bounds);
    }
    return QginComponentDefaultComEvtHandler(event);
}

int32_t ContainerHandler(QginComEvent* event)
{
    if (event->number == QG_COM_EVT_PAINT)
        QginContainerPaintChildren(event->component, event->param1);
    return QginContainerDefaultComEvtHandler(event);
}

struct Started {
    Started()
    {
        platform::vm::ResetVmSections();
        QginInitialize(0, nullptr, &kPort);
        QginGUIEventSetHandler(Sink);
    }
    ~Started()
    {
        QginFinalize();
        platform::vm::ResetVmSections();
    }
};

struct Plain {
    uint32_t tag;
    int32_t words[15];
};

void FieldReadOurs(benchmark::State& state)
{
    Started toolkit;
    const int32_t handle = QginHandleAlloc(sizeof(QginComponent) + 8);
    auto* object = static_cast<QginComponent*>(QginHandleLock(handle));
    *object = QginComponent {};
    object->tag = kQginTagComponent;
    object->width = 42;
    QginHandleUnlock(handle);
    for (auto _ : state)
        benchmark::DoNotOptimize(QginObjectGetWord(
            handle, 0, kQginTagComponent, static_cast<int32_t>(offsetof(QginComponent, width))));
    QginHandleFree(handle);
}

void FieldReadPlain(benchmark::State& state)
{
    Plain object {};
    object.words[5] = 42;
    Plain* volatile pointer = &object;
    for (auto _ : state)
        benchmark::DoNotOptimize(pointer->words[5]);
}

void Repaint(benchmark::State& state)
{
    Started toolkit;
    const int32_t container = QginHandleAlloc(sizeof(QginContainer) + 8);
    auto* object = static_cast<QginContainer*>(QginHandleLock(container));
    QginContainerInit(container, object, ContainerHandler, QginComponentDefaultActiveKeyEvtHandler,
        nullptr, 277, 20);
    QginHandleUnlock(container);
    QginComponentStoreLocation(container, 0, 0);
    QginComponentStoreSize(container, 240, 1000);
    std::vector<int32_t> children;
    for (int32_t i = 0; i < 50; ++i) {
        const int32_t child = QginHandleAlloc(sizeof(QginComponent) + 8);
        auto* c = static_cast<QginComponent*>(QginHandleLock(child));
        QginComponentInit(child, c, ChildHandler, QginComponentDefaultKeyEvtHandler,
            QginComponentDefaultActiveKeyEvtHandler, nullptr, 257, 5);
        QginHandleUnlock(child);
        QginComponentStoreLocation(child, 0, i * 20);
        QginComponentStoreSize(child, 240, 20);
        QginContainerInsert(container, i, child);
        children.push_back(child);
    }
    const int32_t g = QginGetGraphics();
    QginComponentShow(container, g);
    g_fills = 0;
    for (auto _ : state) {
        g_clip = { 0, 0, 240, 320 };
        QginComponentPaint(container, g);
    }
    state.counters["fills per repaint"]
        = static_cast<double>(g_fills) / static_cast<double>(state.iterations());
}

// Words of 1 to 9 letters and a space, no line feed: every line is found by the fit count.
std::u16string Prose(int32_t length)
{
    std::u16string text;
    for (uint32_t seed = 7; int32_t(text.size()) < length;) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t letters = 1 + (seed >> 16) % 9;
        for (uint32_t i = 0; i < letters; ++i)
            text.push_back(char16_t(u'a' + (seed >> (i + 3)) % 26));
        text.push_back(u' ');
    }
    text.resize(size_t(length));
    return text;
}

void LayoutOurs(benchmark::State& state, int32_t length)
{
    Started toolkit;
    const std::u16string text = Prose(length);
    const int32_t string = QginStringCreate(text.data(), int32_t(text.size()));
    const int32_t layout = QginTextLayoutCreate();
    const int32_t width = 176;
    QginTextLayoutSetLineWidths(layout, &width, 1);
    int32_t lines = 0;
    for (auto _ : state) {
        QginTextLayoutSetText(layout, string);
        lines = QginTextLayoutGetLineCount(layout, 0x7FFFFFFF);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = lines;
    QginTextLayoutDelete(layout);
    QginStringDelete(string);
}

void LayoutOnePass(benchmark::State& state, int32_t length)
{
    const std::u16string text = Prose(length);
    for (auto _ : state) {
        int32_t width = 0;
        for (char16_t c : text)
            width += kPort.charsWidth(1, &c, 1);
        benchmark::DoNotOptimize(width);
    }
}

constexpr int32_t kItems = 1000;

// A group of 1,000 items "Item n" in a 240 x 300 area.
int32_t Group()
{
    const int32_t group = QginRadioButtonCreate(257);
    QginComponentStoreLocation(group, 0, 0);
    QginComponentSetSize(group, 240, 300);
    for (int32_t i = 0; i < kItems; ++i) {
        const std::u16string text = u"Item " + std::u16string(1, char16_t(u'0' + i % 10));
        QginListInsertItem(group, i);
        QginListSetText(group, i, text.data(), int32_t(text.size()));
    }
    return group;
}

void AppendOurs(benchmark::State& state)
{
    Started toolkit;
    for (auto _ : state) {
        const int32_t group = Group();
        state.PauseTiming();
        QginRadioButtonDelete(group);
        state.ResumeTiming();
    }
}

void AppendOneLayout(benchmark::State& state)
{
    Started toolkit;
    const int32_t group = Group();
    const QmRect area { 3, 3, 227, 294 };
    for (auto _ : state)
        QginListLayoutItems(group, &area);
    QginRadioButtonDelete(group);
}

void KeyStep(benchmark::State& state)
{
    Started toolkit;
    const int32_t group = Group();
    const int32_t g = QginGetGraphics();
    QginComponentShow(group, g);
    QginComponentSetState(group, 3);
    QginListBoxSetFocusedIndex(group, kItems / 2);
    int32_t key = 19;
    for (auto _ : state) {
        QginKeyEvent event { group, 3, key, 0 };
        QginComponentProcessKeyEvent(&event);
        g_clip = { 0, 0, 240, 320 };
        QginComponentPaint(group, g);
        key = key == 19 ? 17 : 19;
    }
    QginRadioButtonDelete(group);
}

} // namespace

int main(int argc, char** argv)
{
    for (const int32_t size : { 5 * 1024, 50 * 1024 }) {
        const std::string name = "layout of " + std::to_string(size / 1024) + " KB of characters";
        benchmark::RegisterBenchmark((name + "/ours").c_str(), LayoutOurs, size);
        benchmark::RegisterBenchmark((name + "/one pass").c_str(), LayoutOnePass, size);
    }
    benchmark::RegisterBenchmark("field read/ours", FieldReadOurs);
    benchmark::RegisterBenchmark("field read/plain struct", FieldReadPlain);
    benchmark::RegisterBenchmark("repaint of a container of 50 children", Repaint);
    benchmark::RegisterBenchmark("1,000 list items appended/ours", AppendOurs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "1,000 list items appended/one layout of the list", AppendOneLayout)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("key step and repaint of 1,000 items", KeyStep)
        ->Unit(benchmark::kMillisecond);
    return bench::RunWithRatios(argc, argv);
}
