// Window classes of this process and the system classes of later work.
#include "platform/user/WindowClasses.h"

#include "platform/user/UserErrors.h"
#include "platform/user/UserState.h"
#include "platform/user/WindowDirectory.h"
#include "platform/win/Edge.h"

namespace platform::user {

namespace {

// Gives the register paths one failure exit: the error is set and 0 returned, a value that a
// caller reads as no atom.
ATOM Fail(DWORD error)
{
    SetLastError(error);
    return 0;
}

// Copies the caller's record into a shared object, so the record and its strings need not outlive
// the call. Register checks the class name first, because it is copied here without a null test.
std::shared_ptr<WindowClass> MakeClass(const WNDCLASSEXW& record, bool system)
{
    auto windowClass = std::make_shared<WindowClass>();
    windowClass->name = record.lpszClassName;
    windowClass->style = record.style;
    windowClass->proc = record.lpfnWndProc;
    windowClass->classExtra = record.cbClsExtra;
    windowClass->windowExtra = record.cbWndExtra;
    windowClass->instance = record.hInstance;
    windowClass->icon = record.hIcon;
    windowClass->smallIcon = record.hIconSm;
    windowClass->cursor = record.hCursor;
    windowClass->background = record.hbrBackground;
    // A menu name is either text or a small integer id carried in the pointer. Text is copied and
    // menuName points into that copy, so menuNameText must not change afterwards; an id or null is
    // kept as it is, since there is nothing to read behind it.
    if (record.lpszMenuName && !IS_INTRESOURCE(record.lpszMenuName)) {
        windowClass->menuNameText = record.lpszMenuName;
        windowClass->menuName = windowClass->menuNameText.c_str();
    } else {
        windowClass->menuName = record.lpszMenuName;
    }
    windowClass->system = system;
    return windowClass;
}

ATOM Register(const WNDCLASSEXW& record, bool system)
{
    // The order matters: null and integer atoms are ruled out before the first character is read,
    // because an atom is not an address.
    if (!record.lpszClassName || IS_INTRESOURCE(record.lpszClassName) || !record.lpszClassName[0]
        || !record.lpfnWndProc || record.cbClsExtra < 0 || record.cbWndExtra < 0)
        return Fail(ERROR_INVALID_PARAMETER);
    std::u16string_view name(record.lpszClassName);
    // The longest name accepted has kClassNameChars - 1 characters.
    if (name.size() >= kClassNameChars)
        return Fail(ERROR_INVALID_PARAMETER);
    // Built before the lock is taken, so the copying does not hold up other threads; a duplicate
    // name simply drops the object.
    std::shared_ptr<WindowClass> windowClass = MakeClass(record, system);
    UserState& state = State();
    // One hold of the lock covers both the lookup and the insertion, so two threads cannot both
    // register the same new name.
    std::lock_guard lock(state.lock);
    // an application's class may shadow a system class of the same name
    std::shared_ptr<WindowClass> existing = FindClassLocked(state, record.lpszClassName);
    // Only a match of the same kind is a duplicate: an application class over a found system class
    // passes, a second application class over the first fails.
    if (existing && existing->system == system)
        return Fail(ERROR_CLASS_ALREADY_EXISTS);
    // The number is taken after the last check, so a refused registration uses none up.
    windowClass->atom = state.nextAtom++;
    (system ? state.systemClasses : state.classes).push_back(windowClass);
    return windowClass->atom;
}

// Fills in cbSize and leaves the small icon null, so both record forms can go through Register.
WNDCLASSEXW Extend(const WNDCLASSW& record)
{
    return WNDCLASSEXW { sizeof(WNDCLASSEXW), record.style, record.lpfnWndProc, record.cbClsExtra,
        record.cbWndExtra, record.hInstance, record.hIcon, record.hCursor, record.hbrBackground,
        record.lpszMenuName, record.lpszClassName, nullptr };
}

} // namespace

ATOM RegisterSystemClass(const WNDCLASSW& wndClass) { return Register(Extend(wndClass), true); }

} // namespace platform::user

using namespace platform::user;

ATOM RegisterClassW(const WNDCLASSW* wndClass)
{
    return platform::win::Guarded(ATOM(0), [&]() -> ATOM {
        if (!wndClass)
            return Fail(ERROR_INVALID_PARAMETER);
        return Register(Extend(*wndClass), false);
    });
}

ATOM RegisterClassExW(const WNDCLASSEXW* wndClass)
{
    return platform::win::Guarded(ATOM(0), [&]() -> ATOM {
        // The size must match exactly; it is tested after the null check because it is read from
        // the record.
        if (!wndClass || wndClass->cbSize != sizeof(WNDCLASSEXW))
            return Fail(ERROR_INVALID_PARAMETER);
        return Register(*wndClass, false);
    });
}

// The instance is ignored, and a system class is reported as if it did not exist.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<WindowClass> windowClass = FindClass(className);
        if (!windowClass || windowClass->system) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return FALSE;
        }
        UserState& state = State();
        std::lock_guard lock(state.lock);
        // The window count is read under the same lock as the removal.
        if (windowClass->windows > 0) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
        // Drops the list's reference only; whoever still holds the shared pointer keeps the record
        // alive.
        std::erase(state.classes, windowClass);
        return TRUE;
    });
}

// The class is looked up before the output pointer is tested, so an unknown class with a null
// pointer gives ERROR_CLASS_DOES_NOT_EXIST. The caller's cbSize is not checked but overwritten,
// the name returned is the caller's own className argument, and a text menu name points into the
// class record.
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, LPWNDCLASSEXW wndClass)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        std::shared_ptr<WindowClass> found = FindClass(className);
        if (!found) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return FALSE;
        }
        if (!wndClass) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *wndClass = WNDCLASSEXW { sizeof(WNDCLASSEXW), found->style, found->proc, found->classExtra,
            found->windowExtra, found->instance, found->icon, found->cursor, found->background,
            found->menuName, className, found->smallIcon };
        return TRUE;
    });
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wndClass)
{
    return platform::win::Guarded(FALSE, [&]() -> BOOL {
        if (!wndClass) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Goes through a local extended record, so the caller's structure stays untouched on
        // failure and the error set by GetClassInfoExW stands. The small icon has no place in the
        // shorter form and is dropped.
        WNDCLASSEXW extended {};
        if (!GetClassInfoExW(instance, className, &extended))
            return FALSE;
        *wndClass = WNDCLASSW { extended.style, extended.lpfnWndProc, extended.cbClsExtra,
            extended.cbWndExtra, extended.hInstance, extended.hIcon, extended.hCursor,
            extended.hbrBackground, extended.lpszMenuName, extended.lpszClassName };
        return TRUE;
    });
}
