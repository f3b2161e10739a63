// The verifier's two drivers over the instructions of VerifierOps.cpp. The type checker walks a
// method once, in code order, against the frames of its stack maps (StackMapTable, or the
// preverifier's StackMap); type inference (older files without maps) iterates to a fixed point
// over the frames at the starts of basic blocks, following jsr/ret subroutines. Working memory
// lies outside the Java heap (one arena for the class's names, one for each method's frames),
// so that a check neither pins blocks in the object area nor fails for a heap full of garbage;
// it is bounded by the heap's size, as it was when it came from the heap.
#include "platform/vm/Verifier.h"

#include "platform/vm/VerifierTypes.h"
#include "platform/vm/VmSections.h"
#include "platform/win/Bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::vm {

namespace verifier {

bool Refuse(Check& check, std::uint32_t pc, const char* failure)
{
    if (check.outcome == Outcome::Ok) {
        check.outcome = Outcome::Refused;
        check.failPc = pc;
        std::snprintf(check.failure, sizeof check.failure, "%s", failure);
    }
    return false;
}

bool Pending(Check& check)
{
    if (check.outcome == Outcome::Ok)
        check.outcome = Outcome::Pending;
    VmThread* thread = CurrentThread();
    if (thread && !thread->exceptionPending)
        vmThrowNew("java/lang/OutOfMemoryError", nullptr);
    return false;
}

void CopyFrame(const Check& check, const Frame& from, Frame& to)
{
    std::memcpy(to.locals, from.locals, sizeof(Type) * check.maxLocals);
    std::memcpy(to.stack, from.stack, sizeof(Type) * from.stackSize);
    if (to.written && from.written)
        std::memcpy(to.written, from.written, 4u * check.wordsOfMask);
    to.stackSize = from.stackSize;
    to.thisUninit = from.thisUninit;
}

bool NewFrame(Check& check, Frame& frame)
{
    frame = {};
    frame.locals = check.arena->Array<Type>(check.maxLocals);
    frame.stack = check.arena->Array<Type>(check.maxStack);
    if (check.inferring)
        frame.written = check.arena->Array<std::uint32_t>(check.wordsOfMask);
    return (frame.locals && frame.stack && (!check.inferring || frame.written)) || Pending(check);
}

} // namespace verifier

namespace {

using namespace verifier;

constexpr std::size_t kMinimumBudgetBytes = 4u << 20;

// Operands in the code are big-endian.
std::uint16_t U2(const std::uint8_t* at)
{
    return platform::win::Load<std::uint16_t>(at, platform::win::ByteOrder::Big);
}
std::int32_t S4(const std::uint8_t* at)
{
    return platform::win::Load<std::int32_t>(at, platform::win::ByteOrder::Big);
}

// The working memory of the checks under way: at most the heap's size, and 4 MiB at least,
// which bounds what a hostile class can make the check take (the tests may set a lower ceiling).
struct Budget {
    std::size_t used;
    bool testCeiling;
    std::size_t testBytes;
};
MIVREL_VM_BSS Budget g_budget;

std::size_t BudgetBytes()
{
    if (g_budget.testCeiling)
        return g_budget.testBytes;
    const HeapInfo heap = GetHeapInfo();
    const std::size_t heapBytes = heap.end - heap.start;
    return heapBytes > kMinimumBudgetBytes ? heapBytes : kMinimumBudgetBytes;
}

// The arena's blocks, taken from the process's memory and freed when the class or method is
// done.
struct Blocks {
    static constexpr int kMax = 48;
    void* blocks[kMax];
    std::size_t sizes[kMax];
    int count;
    ~Blocks()
    {
        for (int i = 0; i < count; ++i) {
            std::free(blocks[i]);
            g_budget.used -= sizes[i];
        }
    }
};

void* AllocateBlock(void* context, std::size_t sizeBytes)
{
    auto* blocks = static_cast<Blocks*>(context);
    const std::size_t budget = BudgetBytes();
    if (blocks->count == Blocks::kMax || g_budget.used > budget
        || sizeBytes > budget - g_budget.used)
        return nullptr;
    void* block = std::malloc(sizeBytes ? sizeBytes : 1);
    if (!block)
        return nullptr;
    g_budget.used += sizeBytes;
    blocks->sizes[blocks->count] = sizeBytes;
    blocks->blocks[blocks->count++] = block;
    return block;
}

// ---- Stack maps --------------------------------------------------------------------------

struct MapFrame {
    std::uint32_t pc;
    Frame frame;
};

class MapReader {
public:
    MapReader(Check& check, const std::uint8_t* bytes, std::uint32_t length)
        : c(check)
        , m_in(bytes, length, platform::win::ByteOrder::Big)
    {
    }
    bool Truncated() const { return m_in.Failed(); }
    std::uint32_t U1() { return m_in.U8(); }
    // Byte by byte, so a word cut by the map's end keeps its high byte.
    std::uint32_t U2()
    {
        const std::uint32_t high = U1();
        return high << 8 | U1();
    }
    bool AtEnd() const { return m_in.Remaining() == 0; }
    // One verification type into slots[*used] (two slots for long and double).
    bool Item(Type* slots, std::uint32_t room, std::uint32_t* used, std::uint32_t pc)
    {
        const std::uint32_t tag = U1();
        Type first = kTop;
        Type second = kTop;
        bool wide = false;
        switch (tag) {
        case 0:
            first = kTop;
            break;
        case 1:
            first = kInt;
            break;
        case 2:
            first = kFloat;
            break;
        case 3:
            first = kDouble;
            second = kDoubleHalf;
            wide = true;
            break;
        case 4:
            first = kLong;
            second = kLongHalf;
            wide = true;
            break;
        case 5:
            first = kNull;
            break;
        case 6:
            first = kUninitThis;
            break;
        case 7: {
            const std::uint32_t index = U2();
            const char* name = index < c.file->constantCount
                ? ConstantClassName(*c.file, static_cast<std::uint16_t>(index))
                : nullptr;
            if (!name)
                return Refuse(c, pc, "bad class in a stack map frame");
            if (!RefOfName(c, name, std::strlen(name), &first))
                return Pending(c);
            break;
        }
        case 8: {
            const std::uint32_t offset = U2();
            if (offset >= c.codeLength || !c.starts[offset] || c.code[offset] != 187)
                return Refuse(c, pc, "stack map frame names no new instruction");
            first = MakeType(kUninit, offset);
            break;
        }
        default:
            return Refuse(c, pc, "bad type in a stack map frame");
        }
        if (m_in.Failed())
            return Refuse(c, pc, "truncated stack map");
        if (*used + (wide ? 2 : 1) > room)
            return Refuse(c, pc, "stack map frame larger than the method's locals or stack");
        slots[(*used)++] = first;
        if (wide)
            slots[(*used)++] = second;
        return true;
    }

private:
    Check& c;
    platform::win::ByteReader m_in;
};

bool SetThisFlag(const Check& check, Frame& frame)
{
    frame.thisUninit = false;
    for (std::uint32_t i = 0; i < check.maxLocals; ++i) {
        if (frame.locals[i] == kUninitThis)
            frame.thisUninit = true;
    }
    return true;
}

// Decodes the method's stack maps into frames in code order; count is the number of frames.
bool DecodeMaps(Check& c, const Frame& initial, std::uint32_t initialLocals, MapFrame** out,
    std::uint32_t* count)
{
    const MethodInfo& m = *c.method;
    *count = 0;
    if (!m.stackMap)
        return true;
    MapReader in(c, m.stackMap, m.stackMapLength);
    const std::uint32_t total = in.U2();
    if (in.Truncated() || total > c.codeLength)
        return Refuse(c, 0, "bad stack map");
    auto* frames = c.arena->Array<MapFrame>(total);
    if (!frames)
        return Pending(c);
    Frame last;
    if (!NewFrame(c, last))
        return false;
    CopyFrame(c, initial, last);
    std::uint32_t locals = initialLocals;
    std::int64_t previous = -1;
    for (std::uint32_t i = 0; i < total; ++i) {
        std::uint32_t pc;
        last.stackSize = 0;
        if (m.stackMapIsPreverified) {
            pc = in.U2();
            std::uint32_t count = in.U2();
            locals = 0;
            std::memset(last.locals, 0, sizeof(Type) * c.maxLocals);
            for (std::uint32_t k = 0; k < count; ++k) {
                if (!in.Item(last.locals, c.maxLocals, &locals, pc))
                    return false;
            }
            count = in.U2();
            std::uint32_t depth = 0;
            for (std::uint32_t k = 0; k < count; ++k) {
                if (!in.Item(last.stack, c.maxStack, &depth, pc))
                    return false;
            }
            last.stackSize = static_cast<std::uint16_t>(depth);
        } else {
            const std::uint32_t type = in.U1();
            std::uint32_t delta;
            if (type < 128) {
                delta = type < 64 ? type : type - 64;
            } else if (type < 247) {
                return Refuse(c, 0, "bad stack map frame type");
            } else {
                delta = in.U2();
            }
            pc = previous < 0 ? delta : static_cast<std::uint32_t>(previous + delta + 1);
            std::uint32_t depth = 0;
            if ((type >= 64 && type < 128) || type == 247) {
                if (!in.Item(last.stack, c.maxStack, &depth, pc))
                    return false;
            } else if (type >= 248 && type <= 250) {
                for (std::uint32_t k = 0; k < 251 - type; ++k) {
                    if (locals == 0)
                        return Refuse(c, pc, "stack map frame chops more locals than there are");
                    --locals;
                    if (locals > 0 && IsHalf(last.locals[locals])) {
                        last.locals[locals] = kTop;
                        --locals;
                    }
                    last.locals[locals] = kTop;
                }
            } else if (type >= 252 && type <= 254) {
                for (std::uint32_t k = 0; k < type - 251; ++k) {
                    if (!in.Item(last.locals, c.maxLocals, &locals, pc))
                        return false;
                }
            } else if (type == 255) {
                std::uint32_t count = in.U2();
                locals = 0;
                std::memset(last.locals, 0, sizeof(Type) * c.maxLocals);
                for (std::uint32_t k = 0; k < count; ++k) {
                    if (!in.Item(last.locals, c.maxLocals, &locals, pc))
                        return false;
                }
                count = in.U2();
                for (std::uint32_t k = 0; k < count; ++k) {
                    if (!in.Item(last.stack, c.maxStack, &depth, pc))
                        return false;
                }
            }
            last.stackSize = static_cast<std::uint16_t>(depth);
        }
        if (in.Truncated())
            return Refuse(c, 0, "truncated stack map");
        if (std::int64_t(pc) <= previous || pc >= c.codeLength || !c.starts[pc])
            return Refuse(c, pc, "stack map frame not at an instruction");
        previous = pc;
        frames[i].pc = pc;
        if (!NewFrame(c, frames[i].frame))
            return false;
        SetThisFlag(c, last);
        CopyFrame(c, last, frames[i].frame);
    }
    if (!in.AtEnd())
        return Refuse(c, 0, "bad stack map length");
    *out = frames;
    *count = total;
    return true;
}

const Frame* FrameAt(const MapFrame* frames, std::uint32_t count, std::uint32_t pc)
{
    std::uint32_t low = 0, high = count;
    while (low < high) {
        const std::uint32_t middle = (low + high) / 2;
        if (frames[middle].pc < pc)
            low = middle + 1;
        else
            high = middle;
    }
    return low < count && frames[low].pc == pc ? &frames[low].frame : nullptr;
}

// The current frame may go where `to` is expected (a branch, a handler, the next map).
bool FrameFits(Check& c, const Frame& from, const Frame& to, std::uint32_t pc)
{
    if (from.stackSize != to.stackSize)
        return Refuse(c, pc, "stack height differs from the stack map frame");
    if (from.thisUninit && !to.thisUninit)
        return Refuse(c, pc, "uninitialised this where the stack map frame has none");
    for (std::uint32_t i = 0; i < c.maxLocals; ++i) {
        const Outcome fits = IsAssignable(c, from.locals[i], to.locals[i]);
        if (fits != Outcome::Ok)
            return fits == Outcome::Pending
                ? Pending(c)
                : Refuse(c, pc, "local variable type differs from the stack map frame");
    }
    for (std::uint32_t i = 0; i < from.stackSize; ++i) {
        const Outcome fits = IsAssignable(c, from.stack[i], to.stack[i]);
        if (fits != Outcome::Ok)
            return fits == Outcome::Pending
                ? Pending(c)
                : Refuse(c, pc, "operand stack type differs from the stack map frame");
    }
    return true;
}

bool CatchType(Check& c, const ExceptionHandler& handler, Type* out)
{
    if (handler.catchType == 0) {
        *out = MakeType(kRef, c.throwableId);
        return true;
    }
    const char* name = ConstantClassName(*c.file, handler.catchType);
    return RefOfName(c, name, std::strlen(name), out) || Pending(c);
}

bool TypeCheck(Check& c, const Frame& initial, std::uint32_t initialLocals, std::uint32_t* targets)
{
    MapFrame* maps = nullptr;
    std::uint32_t mapCount = 0;
    if (!DecodeMaps(c, initial, initialLocals, &maps, &mapCount))
        return false;
    Frame current, handlerIn;
    if (!NewFrame(c, current) || !NewFrame(c, handlerIn))
        return false;
    CopyFrame(c, initial, current);
    const MethodInfo& m = *c.method;
    std::uint32_t next = 0; // next map frame
    bool reachable = true;
    std::uint32_t last = 0;
    for (std::uint32_t pc = 0; pc < c.codeLength; pc += InstructionLength(c, pc)) {
        last = pc;
        if (next < mapCount && maps[next].pc == pc) {
            if (reachable && !FrameFits(c, current, maps[next].frame, pc))
                return false;
            CopyFrame(c, maps[next].frame, current);
            ++next;
            reachable = true;
        }
        if (!reachable)
            return Refuse(c, pc, "no stack map frame after an unconditional branch");
        for (std::uint16_t h = 0; h < m.handlerCount; ++h) {
            const ExceptionHandler& handler = m.handlers[h];
            if (pc < handler.startPc || pc >= handler.endPc)
                continue;
            const Frame* target = FrameAt(maps, mapCount, handler.handlerPc);
            if (!target)
                return Refuse(c, pc, "no stack map frame at an exception handler");
            CopyFrame(c, current, handlerIn);
            handlerIn.stackSize = 1;
            if (c.maxStack == 0)
                return Refuse(c, pc, "no stack room for an exception handler");
            if (!CatchType(c, handler, &handlerIn.stack[0])
                || !FrameFits(c, handlerIn, *target, pc))
                return false;
        }
        Flow flow;
        if (!Execute(c, current, pc, targets, flow))
            return false;
        for (std::uint32_t t = 0; t < flow.targetCount; ++t) {
            const Frame* target = FrameAt(maps, mapCount, targets[t]);
            if (!target)
                return Refuse(c, pc, "no stack map frame at a branch target");
            if (!FrameFits(c, current, *target, pc))
                return false;
        }
        reachable = flow.fallsThrough;
    }
    if (reachable)
        return Refuse(c, last, "execution falls off the end of the code");
    return true;
}

// ---- Type inference ----------------------------------------------------------------------

// Branch targets of the instruction at pc, without types (for finding block starts).
std::uint32_t TargetsOf(const Check& c, std::uint32_t pc, std::uint32_t* out)
{
    const std::uint8_t* at = c.code + pc;
    const std::uint8_t op = *at;
    std::uint32_t count = 0;
    auto add = [&](std::int64_t target) {
        if (target >= 0 && target < c.codeLength)
            out[count++] = static_cast<std::uint32_t>(target);
    };
    if ((op >= 153 && op <= 168) || op == 198 || op == 199)
        add(std::int64_t(pc) + static_cast<std::int16_t>(U2(at + 1)));
    else if (op == 200 || op == 201)
        add(std::int64_t(pc) + S4(at + 1));
    else if (op == 170 || op == 171) {
        const std::uint8_t* table = c.code + ((pc + 4) & ~3u);
        add(std::int64_t(pc) + S4(table));
        if (op == 170) {
            const std::int64_t entries = std::int64_t(S4(table + 8)) - S4(table + 4) + 1;
            for (std::int64_t i = 0; i < entries; ++i)
                add(std::int64_t(pc) + S4(table + 12 + 4 * i));
        } else {
            for (std::int32_t i = 0; i < S4(table + 4); ++i)
                add(std::int64_t(pc) + S4(table + 12 + 8 * i));
        }
    }
    return count;
}

bool IsJsr(std::uint8_t op) { return op == 168 || op == 201; }
bool IsRet(const std::uint8_t* at) { return at[0] == 169 || (at[0] == 196 && at[1] == 169); }

class Inference {
public:
    Inference(Check& check, std::uint32_t* targets)
        : c(check)
        , m_targets(targets)
    {
    }
    bool Run(const Frame& initial);

private:
    Check& c;
    std::uint32_t* m_targets;
    std::uint32_t* m_blockOf = nullptr; // pc -> block index + 1 at block starts, else 0
    std::uint32_t* m_blockPc = nullptr;
    Frame* m_frames = nullptr;
    bool* m_visited = nullptr;
    bool* m_queued = nullptr;
    std::uint32_t* m_queue = nullptr;
    std::uint32_t m_queueSize = 0;
    std::uint32_t m_blocks = 0;
    std::uint32_t* m_jsrs = nullptr; // pcs of the jsr instructions
    std::uint32_t m_jsrCount = 0;

    bool FindBlocks();
    void Queue(std::uint32_t block)
    {
        if (!m_queued[block]) {
            m_queued[block] = true;
            m_queue[m_queueSize++] = block;
        }
    }
    bool MergeInto(const Frame& from, std::uint32_t pc, std::uint32_t at);
    bool Block(std::uint32_t block, Frame& current);
    bool Return(const Frame& current, std::uint32_t pc, Type address);
};

bool Inference::FindBlocks()
{
    auto* start = c.arena->Array<bool>(c.codeLength);
    m_jsrs = c.arena->Array<std::uint32_t>(c.codeLength / 3 + 1);
    m_blockOf = c.arena->Array<std::uint32_t>(c.codeLength);
    if (!start || !m_jsrs || !m_blockOf)
        return Pending(c);
    start[0] = true;
    for (std::uint16_t h = 0; h < c.method->handlerCount; ++h)
        start[c.method->handlers[h].handlerPc] = true;
    for (std::uint32_t pc = 0; pc < c.codeLength;) {
        const std::uint32_t length = InstructionLength(c, pc);
        const std::uint32_t count = TargetsOf(c, pc, m_targets);
        for (std::uint32_t t = 0; t < count; ++t)
            start[m_targets[t]] = true;
        // A jsr and a ret start blocks, so their frames are kept for the returns
        if (IsJsr(c.code[pc]) || IsRet(c.code + pc)) {
            start[pc] = true;
            if (pc + length < c.codeLength)
                start[pc + length] = true;
            if (IsJsr(c.code[pc]))
                m_jsrs[m_jsrCount++] = pc;
        }
        pc += length;
    }
    for (std::uint32_t pc = 0; pc < c.codeLength; ++pc) {
        if (start[pc] && c.starts[pc])
            m_blockOf[pc] = ++m_blocks;
    }
    m_blockPc = c.arena->Array<std::uint32_t>(m_blocks);
    m_frames = c.arena->Array<Frame>(m_blocks);
    m_visited = c.arena->Array<bool>(m_blocks);
    m_queued = c.arena->Array<bool>(m_blocks);
    m_queue = c.arena->Array<std::uint32_t>(m_blocks);
    if (!m_blockPc || !m_frames || !m_visited || !m_queued || !m_queue)
        return Pending(c);
    for (std::uint32_t pc = 0; pc < c.codeLength; ++pc) {
        if (m_blockOf[pc]) {
            m_blockPc[m_blockOf[pc] - 1] = pc;
            if (!NewFrame(c, m_frames[m_blockOf[pc] - 1]))
                return false;
        }
    }
    return true;
}

// Joins a frame into the one kept at block start `pc` (reached from instruction `at`).
bool Inference::MergeInto(const Frame& from, std::uint32_t pc, std::uint32_t at)
{
    const std::uint32_t block = m_blockOf[pc] - 1;
    Frame& to = m_frames[block];
    if (!m_visited[block]) {
        m_visited[block] = true;
        CopyFrame(c, from, to);
        Queue(block);
        return true;
    }
    if (from.stackSize != to.stackSize)
        return Refuse(c, at, "inconsistent stack height where paths join");
    bool changed = false;
    for (std::uint32_t i = 0; i < c.maxLocals; ++i) {
        Type merged = kTop;
        const Outcome outcome = Merge(c, from.locals[i], to.locals[i], &merged);
        if (outcome != Outcome::Ok)
            return Pending(c);
        changed |= merged != to.locals[i];
        to.locals[i] = merged;
    }
    for (std::uint32_t i = 0; i < from.stackSize; ++i) {
        Type merged = kTop;
        if (Merge(c, from.stack[i], to.stack[i], &merged) != Outcome::Ok)
            return Pending(c);
        if (merged == kTop)
            return Refuse(c, at, "inconsistent operand stack types where paths join");
        changed |= merged != to.stack[i];
        to.stack[i] = merged;
    }
    for (std::uint32_t i = 0; i < c.wordsOfMask; ++i) {
        changed |= (from.written[i] & ~to.written[i]) != 0;
        to.written[i] |= from.written[i];
    }
    if (from.thisUninit && !to.thisUninit) {
        to.thisUninit = true;
        changed = true;
    }
    if (changed)
        Queue(block);
    return true;
}

// A ret: back after every jsr to the subroutine, with the caller's locals where the
// subroutine left them alone.
bool Inference::Return(const Frame& current, std::uint32_t pc, Type address)
{
    if (KindOf(address) != kReturnAddress)
        return Refuse(c, pc, "ret without a return address");
    Frame back;
    if (!NewFrame(c, back))
        return false;
    for (std::uint32_t j = 0; j < m_jsrCount; ++j) {
        const std::uint32_t site = m_jsrs[j];
        const std::uint8_t* at = c.code + site;
        const std::int64_t target = std::int64_t(site)
            + (at[0] == 168 ? static_cast<std::int16_t>(U2(at + 1)) : S4(at + 1));
        const std::uint32_t block = m_blockOf[site] - 1;
        if (target != DatumOf(address) || !m_visited[block])
            continue;
        const std::uint32_t after = site + InstructionLength(c, site);
        if (after >= c.codeLength)
            return Refuse(c, site, "jsr at the end of the code");
        const Frame& caller = m_frames[block];
        CopyFrame(c, current, back);
        for (std::uint32_t i = 0; i < c.maxLocals; ++i) {
            if (!(current.written[i / 32] & (1u << (i % 32))))
                back.locals[i] = caller.locals[i];
        }
        for (std::uint32_t i = 0; i < c.wordsOfMask; ++i)
            back.written[i] = caller.written[i] | current.written[i];
        if (!MergeInto(back, after, pc))
            return false;
    }
    return true;
}

bool Inference::Block(std::uint32_t block, Frame& current)
{
    const MethodInfo& m = *c.method;
    CopyFrame(c, m_frames[block], current);
    for (std::uint32_t pc = m_blockPc[block];;) {
        for (std::uint16_t h = 0; h < m.handlerCount; ++h) {
            const ExceptionHandler& handler = m.handlers[h];
            if (pc < handler.startPc || pc >= handler.endPc)
                continue;
            const std::uint16_t depth = current.stackSize;
            const Type below = c.maxStack ? current.stack[0] : 0;
            if (c.maxStack == 0)
                return Refuse(c, pc, "no stack room for an exception handler");
            current.stackSize = 1;
            const bool merged = CatchType(c, handler, &current.stack[0])
                && MergeInto(current, handler.handlerPc, pc);
            current.stack[0] = below;
            current.stackSize = depth;
            if (!merged)
                return false;
        }
        Flow flow;
        if (!Execute(c, current, pc, m_targets, flow))
            return false;
        if (flow.isJsr) {
            if (current.stackSize >= c.maxStack)
                return Refuse(c, pc, "operand stack overflow");
            current.stack[current.stackSize++] = MakeType(kReturnAddress, m_targets[0]);
            std::memset(current.written, 0, 4u * c.wordsOfMask);
            if (!MergeInto(current, m_targets[0], pc))
                return false;
            // Returns already seen from this subroutine now lead back here too
            for (std::uint32_t b = 0; b < m_blocks; ++b) {
                if (m_visited[b] && IsRet(c.code + m_blockPc[b]))
                    Queue(b);
            }
            return true;
        }
        if (flow.isRet)
            return Return(current, pc, current.locals[flow.retLocal]);
        for (std::uint32_t t = 0; t < flow.targetCount; ++t) {
            if (!MergeInto(current, m_targets[t], pc))
                return false;
        }
        if (!flow.fallsThrough)
            return true;
        const std::uint32_t next = pc + InstructionLength(c, pc);
        if (next >= c.codeLength)
            return Refuse(c, pc, "execution falls off the end of the code");
        if (m_blockOf[next])
            return MergeInto(current, next, pc);
        pc = next;
    }
}

bool Inference::Run(const Frame& initial)
{
    if (!FindBlocks())
        return false;
    Frame current;
    if (!NewFrame(c, current))
        return false;
    if (!MergeInto(initial, 0, 0))
        return false;
    while (m_queueSize) {
        const std::uint32_t block = m_queue[--m_queueSize];
        m_queued[block] = false;
        if (!Block(block, current))
            return false;
    }
    return true;
}

// ---- Methods -----------------------------------------------------------------------------

bool InitialFrame(Check& c, Frame& frame, std::uint32_t* used)
{
    if (!NewFrame(c, frame))
        return false;
    const MethodInfo& m = *c.method;
    std::uint32_t slot = 0;
    if (!(m.accessFlags & kAccStatic)) {
        const bool uninit = c.isConstructor && std::strcmp(c.cls->name, "java/lang/Object") != 0;
        frame.locals[slot++] = uninit ? Type(kUninitThis) : c.thisType;
        frame.thisUninit = uninit;
    }
    for (const char* walk = m.descriptor + 1; *walk != ')';) {
        Type types[2] = {};
        const int words = TypesOfDescriptor(c, walk, types);
        if (words == 0)
            return Pending(c);
        for (int i = 0; i < words; ++i)
            frame.locals[slot++] = types[i];
        while (*walk == '[')
            ++walk;
        walk = *walk == 'L' ? std::strchr(walk, ';') + 1 : walk + 1;
    }
    *used = slot;
    return true;
}

bool CheckStructure(Check& c)
{
    const MethodInfo& m = *c.method;
    c.starts = c.arena->Array<std::uint8_t>(c.codeLength + 1);
    if (!c.starts)
        return Pending(c);
    for (std::uint32_t pc = 0; pc < c.codeLength;) {
        const std::uint32_t length = InstructionLength(c, pc);
        if (length == 0)
            return Refuse(c, pc,
                c.code[pc] > 201 || c.code[pc] == 186
                    ? "bad opcode"
                    : "instruction runs past the end of the code");
        c.starts[pc] = 1;
        pc += length;
    }
    c.starts[c.codeLength] = 1; // a handler range may end at the end of the code
    for (std::uint16_t h = 0; h < m.handlerCount; ++h) {
        const ExceptionHandler& handler = m.handlers[h];
        if (!c.starts[handler.startPc] || !c.starts[handler.endPc] || !c.starts[handler.handlerPc])
            return Refuse(
                c, handler.handlerPc, "exception handler range or target not at an instruction");
        Type type = kTop;
        if (!CatchType(c, handler, &type))
            return false;
        const Outcome fits = IsAssignable(c, type, MakeType(kRef, c.throwableId));
        if (fits != Outcome::Ok)
            return fits == Outcome::Pending
                ? Pending(c)
                : Refuse(c, handler.handlerPc, "exception handler catches no Throwable");
    }
    c.starts[c.codeLength] = 0;
    return true;
}

bool VerifyMethod(Check& c, bool inferring)
{
    const MethodInfo& m = *c.method;
    c.inferring = inferring;
    c.code = m.code;
    c.codeLength = m.codeLength;
    c.maxLocals = m.maxLocals;
    c.maxStack = m.maxStack;
    c.wordsOfMask = (m.maxLocals + 31u) / 32u;
    c.isConstructor = std::strcmp(m.name, "<init>") == 0;
    if (!CheckStructure(c))
        return false;
    auto* targets = c.arena->Array<std::uint32_t>(c.codeLength / 4 + 4);
    Frame initial;
    std::uint32_t initialLocals = 0;
    if (!targets || !InitialFrame(c, initial, &initialLocals))
        return targets ? false : Pending(c);
    if (inferring)
        return Inference(c, targets).Run(initial);
    return TypeCheck(c, initial, initialLocals, targets);
}

std::uint32_t Intern(Check& check, const char* name, bool* ok)
{
    const std::int32_t id = check.names->Intern(name, std::strlen(name));
    *ok &= id >= 0;
    return id < 0 ? 0 : static_cast<std::uint32_t>(id);
}

void ThrowRefusal(const Check& c)
{
    char message[kPendingMessageChars];
    std::snprintf(message, sizeof message, "VerifyError: %s: %s.%s%s at offset %u", c.failure,
        c.cls->name, c.method->name, c.method->descriptor, c.failPc);
    vmThrowNew("java/lang/Error", message);
}

} // namespace

void LimitVerifierMemoryForTests(bool on, std::size_t bytes)
{
    g_budget.testCeiling = on;
    g_budget.testBytes = bytes;
}

bool VerifyClass(RtClass* cls)
{
    const ClassFile* file = cls->file;
    if (!file)
        return true;
    Blocks blocks {};
    Arena arena({ AllocateBlock, &blocks });
    Names names(arena);
    Check check {};
    check.cls = cls;
    check.file = file;
    check.arena = &arena;
    check.names = &names;
    bool ok = true;
    check.thisType = MakeType(kRef, Intern(check, cls->name, &ok));
    check.objectId = Intern(check, "java/lang/Object", &ok);
    check.throwableId = Intern(check, "java/lang/Throwable", &ok);
    check.stringId = Intern(check, "java/lang/String", &ok);
    check.classId = Intern(check, "java/lang/Class", &ok);
    if (!ok) {
        vmThrowNew("java/lang/OutOfMemoryError", nullptr);
        return false;
    }
    for (std::uint16_t i = 0; i < file->methodCount; ++i) {
        const MethodInfo& method = file->methods[i];
        if (!method.code)
            continue;
        // The method's working memory goes when it is done; the names stay for the class
        Blocks methodBlocks {};
        Arena methodArena({ AllocateBlock, &methodBlocks });
        check.arena = &methodArena;
        check.method = &method;
        check.outcome = Outcome::Ok;
        // Version 50 may fall back to inference when its maps do not check, as javac 6 allowed
        const bool maps = file->majorVersion >= 50 || method.stackMap;
        bool passed = VerifyMethod(check, !maps);
        if (!passed && check.outcome == Outcome::Refused && file->majorVersion == 50) {
            check.outcome = Outcome::Ok;
            passed = VerifyMethod(check, true);
        }
        if (passed)
            continue;
        if (check.outcome == Outcome::Refused)
            ThrowRefusal(check);
        return false;
    }
    return true;
}

} // namespace platform::vm
