// The two choice groups: their class records (handlers, the copied list-box look, the soft-key
// binding), creation and deletion.
#include "toolkit/QginChoiceGroup.h"

#include "toolkit/QginLocked.h"
#include "toolkit/QginObject.h"
#include "toolkit/QginState.h"

#include <cstring>

// Builds both kinds of choice group from one set of templates, each instantiated on a constant
// Variant that holds what differs. Initialize fills a class record with handlers, look and
// soft-key binding and hangs it in the run state. Create gives the list box the Dispatch, Key,
// ActiveKey and Pen functions, which look the record up again on each event, so a handler replaced
// in the record also reaches groups that already exist. Initialize must run before Create, and the
// record must outlive key, pen and paint events, because only Dispatch copes with its absence.
struct QginChoiceGroupClass {
    QginComEvtHandler handlers[kQginListBoxHandlers];
    QginKeyEvtHandler keyHandler;
    QginKeyEvtHandler activeKeyHandler;
    QginPointerEvtHandler pointerHandler;
    QginLookEntry look[kQginCommonLookEntries];
    QginListBoxSoftKeys softKeys;
};

namespace {

constexpr char16_t kEnd[] = u"End";
constexpr char16_t kCancel[] = u"Cancel";

// What sets the two classes apart.
struct Variant {
    QginChoiceGroupClass* QginState::*slot;
    uint32_t tag;
    int32_t kind;
    int32_t multiple;
    int32_t itemType;
    const char16_t* label;
    int32_t labelLength;
    QginComEvtHandler defaultHandler;
};

constexpr Variant kCheck { &QginState::checkBoxClass, kQginTagCheckBox, kQginCheckBoxKind, 1, 1,
    kEnd, 3, QginCheckBoxDefaultComEvtHandler };
constexpr Variant kRadio { &QginState::radioButtonClass, kQginTagRadioButton, kQginRadioButtonKind,
    0, 2, kCancel, 6, QginRadioButtonDefaultComEvtHandler };

// The member pointer in the variant selects the record's slot in the run state; the result is null
// once Finalize has run.
template <const Variant& V> QginChoiceGroupClass* Class() { return QginRunState().*V.slot; }

template <const Variant& V> int32_t Dispatch(QginComEvent* event)
{
    const QginChoiceGroupClass* cls = Class<V>();
    const int32_t n = event->number;
    // The range test keeps a foreign event number from indexing past the handlers; such a number,
    // or a missing record, goes straight to the variant's default handler.
    return cls && n >= 0 && n < kQginListBoxHandlers ? cls->handlers[n](event)
                                                     : V.defaultHandler(event);
}
template <const Variant& V> int32_t Key(QginKeyEvent* event)
{
    return Class<V>()->keyHandler(event);
}
template <const Variant& V> int32_t ActiveKey(QginKeyEvent* event)
{
    return Class<V>()->activeKeyHandler(event);
}
template <const Variant& V> int32_t Pen(QginPointerEvent* event)
{
    return Class<V>()->pointerHandler(event);
}
template <const Variant& V> int32_t BoundKeys(QginKeyEvent* event)
{
    return QginListBoxDefaultKeyEvtHandler(event, &Class<V>()->softKeys);
}

template <const Variant& V> int32_t DefaultHandler(QginComEvent* event)
{
    switch (event->number) {
    case QG_COM_EVT_PAINT: {
        const QginChoiceGroupClass* cls = Class<V>();
        QginListBoxPaint(event->component, event->param1, cls->look, &cls->softKeys);
        return 0;
    }
    case QG_LTBX_EVT_CREATED:
    case QG_LTBX_EVT_DELETING:
        // Both lifetime events end here and are not passed on to the list box's default handler.
        return 0;
    default:
        return QginListBoxDefaultComEvtHandler(event);
    }
}

template <const Variant& V> int32_t Initialize()
{
    auto* cls = static_cast<QginChoiceGroupClass*>(QginPlatformAlloc(sizeof(QginChoiceGroupClass)));
    if (!cls)
        return -1;
    // Each entry needs a callable handler, since Dispatch calls through the table without a null
    // test.
    for (QginComEvtHandler& handler : cls->handlers)
        handler = V.defaultHandler;
    cls->keyHandler = QginComponentDefaultKeyEvtHandler;
    cls->activeKeyHandler = BoundKeys<V>;
    cls->pointerHandler = QginListBoxDefaultPointerEvtHandler;
    QginLookCopy(cls->look, kQginCommonLookEntries);
    cls->softKeys = QginListBoxSoftKeys {};
    // Ending key 1 and labels[0] belong together: both describe the first soft key. The label
    // points at a constant array, so Finalize has no text to free.
    cls->softKeys.endingKey = 1;
    cls->softKeys.labels[0] = { V.label, V.labelLength };
    QginRunState().*V.slot = cls;
    return 0;
}

template <const Variant& V> int32_t Finalize()
{
    if (QginChoiceGroupClass* cls = Class<V>()) {
        // The slot is emptied before the memory goes, so Class() does not return a freed record.
        QginRunState().*V.slot = nullptr;
        QginPlatformFree(cls);
    }
    return 0;
}

template <const Variant& V> int32_t Create(int32_t appType)
{
    if (!Class<V>()) {
        QginThrowError(kQginErrorState);
        return -1;
    }
    const int32_t group = QginHandleAlloc(sizeof(QginChoiceGroup));
    if (group == -1)
        return -1;
    // Read under the lock but used after it, because the scroll bar gets its parent only once the
    // group is unlocked.
    int32_t bar;
    {
        QginLocked<QginChoiceGroup> object(group);
        if (!QginListBoxInit(group, &object->base, Dispatch<V>, Key<V>, ActiveKey<V>, Pen<V>,
                appType, V.kind, V.multiple, V.itemType, 1)) {
            // The lock has to be given up by hand here, as the handle is freed before the scope
            // ends.
            object.Unlock();
            QginHandleFree(group);
            return -1;
        }
        object->tag = V.tag;
        bar = object->base.box.scrollBar;
    }
    // Sent after the tag is written and the lock released, so a handler sees a typed group.
    QginClassSendEvent(Dispatch<V>, group, QG_LTBX_EVT_CREATED, appType);
    QginComponentSetParent(bar, group);
    return group;
}

template <const Variant& V> void Delete(int32_t group)
{
    QginListBoxDeleteTyped(group, kQginChoiceGroupTagOffset, V.tag, Dispatch<V>);
}

} // namespace

int32_t QginCheckBoxInitialize(int32_t, const char* const*) { return Initialize<kCheck>(); }
int32_t QginCheckBoxFinalize() { return Finalize<kCheck>(); }
int32_t QginRadioButtonInitialize(int32_t, const char* const*) { return Initialize<kRadio>(); }
int32_t QginRadioButtonFinalize() { return Finalize<kRadio>(); }

int32_t QginCheckBoxCreate(int32_t appType) { return Create<kCheck>(appType); }
void QginCheckBoxDelete(int32_t group) { Delete<kCheck>(group); }
int32_t QginRadioButtonCreate(int32_t appType) { return Create<kRadio>(appType); }
void QginRadioButtonDelete(int32_t group) { Delete<kRadio>(group); }

int32_t QginCheckBoxDefaultComEvtHandler(QginComEvent* event)
{
    return DefaultHandler<kCheck>(event);
}
int32_t QginRadioButtonDefaultComEvtHandler(QginComEvent* event)
{
    return DefaultHandler<kRadio>(event);
}
