/*
 * Lets the Java time-zone classes look zones up in the native table and fill their own fields from
 * it. The lookups take an ID or an index, ask the table functions and hand back an int or a new
 * String. The two rule loaders fetch a TimeZoneRules value and write it into the calling object
 * through StoreRules. kBindings ties the functions to their Java names and signatures, and the
 * function at the end exposes that array. No state is kept between calls.
 */
#include "natives/TimeZoneNatives.h"

#include "natives/TimeZoneTable.h"
#include "natives/mvNative.h"
#include "vmservices/mvProperty.h"

#include <cstring>

namespace {

// static int nativeGetTimeZoneIndex(String id)
void TimeZoneImpl_nativeGetTimeZoneIndex()
{
    // A null ID ends in an exception, so no return value is set on that path.
    const JavaRef id = vmNativePopObject();
    if (!id) {
        mvNative_throwNullPointer();
        return;
    }
    // Nothing below allocates, so the characters hold still.
    const std::u16string_view chars(mvNativeMethod_getStringChars(id),
        static_cast<std::size_t>(mvNativeMethod_getStringLength(id)));
    vmNativeReturnInt(TimeZoneIndex(chars));
}

// The Java fields by name; a field whose value is 0 keeps what it has.
void StoreRules(JavaRef zone, const TimeZoneRules& rules)
{
    // Written even when it is 0, unlike the fields in the loop below. For a zone without daylight
    // saving it is the one field written.
    mvNativeMethod_setFieldByName("rawOffset", "I", zone, rules.rawOffset);
    if (!rules.useDaylight)
        return;
    mvNativeMethod_setFieldByName("useDaylight", "Z", zone, 1);
    const struct {
        const char* name;
        std::int32_t value;
    } fields[] = {
        { "dstSavings", rules.dstSavings },
        { "startMonth", rules.startMonth },
        { "startDay", rules.startDay },
        { "startDayOfWeek", rules.startDayOfWeek },
        { "startMode", rules.startMode },
        { "startTime", rules.startTime },
        { "endMonth", rules.endMonth },
        { "endDay", rules.endDay },
        { "endDayOfWeek", rules.endDayOfWeek },
        { "endMode", rules.endMode },
        { "endTime", rules.endTime },
    };
    // A fixed-day rule, for instance, has day of week 0, so startDayOfWeek is skipped here; the
    // same goes for a start month of 0, which is January.
    for (const auto& field : fields) {
        if (field.value != 0)
            mvNativeMethod_setFieldByName(field.name, "I", zone, field.value);
    }
}

// void nativeLoadRules(int index): an index outside the table loads a zone of offset 0.
void TimeZoneImpl_nativeLoadRules()
{
    HandleScope<1> scope;
    JavaRef* self = scope.Declare();
    vmNativeGetThis(self);
    StoreRules(*self, TimeZoneRulesAt(vmNativeGetParameterInt(1)));
}

// static String nativeGetTimeZoneID(int index)
void TimeZoneImpl_nativeGetTimeZoneID()
{
    // An index outside the table gives an empty name, which goes back to Java as a null String.
    const std::string_view name = TimeZoneId(vmNativePopInt());
    if (name.empty()) {
        vmNativeReturnInt(0);
        return;
    }
    // The pool stores an ID's length in one byte, so 255 characters is the most that can arrive
    // and the buffer cannot overrun.
    char16_t chars[256];
    for (std::size_t i = 0; i < name.size(); ++i)
        chars[i] = static_cast<unsigned char>(name[i]);
    vmNativeReturnInt(static_cast<std::int32_t>(
        mvNativeMethod_newString(chars, static_cast<std::int32_t>(name.size()))));
}

void TimeZoneImpl_nativeGetTimeZoneCount() { vmNativeReturnInt(kTimeZoneCount); }

// static String nativeGetDefaultTimeZoneID(): the VM option, null without a value.
void TimeZoneImpl_nativeGetDefaultTimeZoneID()
{
    const char* id = mvOption_getUtf8("default.timezone");
    if (!id) {
        vmNativeReturnInt(0);
        return;
    }
    vmNativeReturnInt(static_cast<std::int32_t>(
        mvNativeMethod_newStringUtf8(id, static_cast<std::int32_t>(std::strlen(id)))));
}

// void nativeLoadRulesForYear(int year)
void YearRuleTimeZone_nativeLoadRulesForYear()
{
    HandleScope<1> scope;
    JavaRef* self = scope.Declare();
    vmNativeGetThis(self);
    StoreRules(*self, TimeZoneRulesForYear(vmNativeGetParameterInt(1)));
}

constexpr const char* kTimeZoneImpl = "com/sun/cldc/util/j2me/TimeZoneImpl";

// The signature fixes what a function may read: "(I)V" means one int, found at parameter 1 when
// `this` comes first, and no return value.
constexpr platform::vm::NativeBinding kBindings[] = {
    { kTimeZoneImpl, "nativeGetTimeZoneIndex", "(Ljava/lang/String;)I",
        TimeZoneImpl_nativeGetTimeZoneIndex },
    { kTimeZoneImpl, "nativeLoadRules", "(I)V", TimeZoneImpl_nativeLoadRules },
    { kTimeZoneImpl, "nativeGetTimeZoneID", "(I)Ljava/lang/String;",
        TimeZoneImpl_nativeGetTimeZoneID },
    { kTimeZoneImpl, "nativeGetTimeZoneCount", "()I", TimeZoneImpl_nativeGetTimeZoneCount },
    { kTimeZoneImpl, "nativeGetDefaultTimeZoneID", "()Ljava/lang/String;",
        TimeZoneImpl_nativeGetDefaultTimeZoneID },
    { "com/sun/cldc/util/j2me/YearRuleTimeZone", "nativeLoadRulesForYear", "(I)V",
        YearRuleTimeZone_nativeLoadRulesForYear },
};

} // namespace

std::span<const platform::vm::NativeBinding> TimeZoneNativeBindings() { return kBindings; }
