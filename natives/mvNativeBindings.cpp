// The list of the natives' tables. A group of natives adds its table here, one line each.
#include "natives/mvNatives.h"

#include "natives/CommNatives.h"
#include "natives/ConnectionPermissionNatives.h"
#include "natives/DatagramNatives.h"
#include "natives/GuiEventNatives.h"
#include "natives/HttpNatives.h"
#include "natives/KivoNatives.h"
#include "natives/MediaNatives.h"
#include "natives/PermissionPrompt.h"
#include "natives/PushNatives.h"
#include "natives/RecordStoreNatives.h"
#include "natives/SecureSocketNatives.h"
#include "natives/SecurityNatives.h"
#include "natives/SocketNatives.h"
#include "natives/SystemServiceNatives.h"
#include "natives/TimeZoneNatives.h"
#include "natives/WmaNatives.h"
#include "natives/mvLcdui.h"
#include "natives/mvMidletNatives.h"
#include "platform/win/ModuleState.h"
#include "vmservices/mvCharConv.h"

#include <array>

using platform::vm::NativeBinding;

namespace {

using TableFunction = std::span<const NativeBinding> (*)();

// The order here is the registration order, and mvNatives_tables() hands the spans out in it. The
// array's length also sizes Tables::spans, so one more line is enough to bring a table in.
constexpr TableFunction kTableFunctions[] = {
    mvMidletNatives_bindings,
    mvEventNatives_bindings,
    TimeZoneNativeBindings,
    SystemServiceNativeBindings,
    PushNativeBindings,
    RecordStoreNativeBindings,
    mvGraphics_bindings,
    mvFontImage_bindings,
    mvGame_bindings,
    mvGameCanvas_bindings,
    mvCharConv_bindings,
    HttpNativeBindings,
    SocketNativeBindings,
    SecureSocketNativeBindings,
    ConnectionPermissionNativeBindings,
    DatagramNativeBindings,
    CommNativeBindings,
    WmaNativeBindings,
    KivoNativeBindings,
    GuiEventNativeBindings,
    SecurityNativeBindings,
    PermissionPromptNativeBindings,
    MediaNativeBindings,
    MediaStreamNativeBindings,
    MediaControllerNativeBindings,
};

// The spans, made once per process (the tables themselves are constants).
struct Tables {
    // Calls each table function once and keeps its span at the same index, so the order of
    // kTableFunctions carries over.
    Tables()
    {
        for (std::size_t i = 0; i < std::size(kTableFunctions); ++i)
            spans[i] = kTableFunctions[i]();
    }
    std::array<std::span<const NativeBinding>, std::size(kTableFunctions)> spans;
};

} // namespace

// The span returned looks into the array inside the Tables object and owns nothing, so it is valid
// only while that object lives.
std::span<const std::span<const NativeBinding>> mvNatives_tables()
{
    return platform::win::Module<Tables>().spans;
}

// Can be called repeatedly: a table whose first row already resolves to its own function is
// skipped, and after a reset the lookup no longer matches, so the table goes in again.
void mvNatives_registerBindings()
{
    for (std::span<const NativeBinding> table : mvNatives_tables()) {
        // front() on an empty span is undefined, so a group without rows must be passed over
        // first.
        if (table.empty())
            continue;
        // The first row stands for the whole table, which relies on tables being registered whole,
        // never row by row.
        const NativeBinding& first = table.front();
        if (platform::vm::FindNativeBinding(first.className, first.methodName, first.descriptor)
            != first.function)
            platform::vm::RegisterNativeBindings(table);
    }
}
