// Toolkit objects: movable memory blocks of the port named by 32-bit handles, each checked by a
// four-character type tag on every access, and the toolkit's error report. A handle is a slot
// and generation of the toolkit's own handle table (never 0 or -1; -1 means no object), so a
// stale, deleted or previous run's handle is refused as a bad handle without touching memory.
// VM run thread only.
#pragma once

#include <cstdint>

// A tag's four characters, the first in the most significant byte.
constexpr uint32_t QginTag(const char (&name)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24
        | static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16
        | static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8
        | static_cast<uint32_t>(static_cast<uint8_t>(name[3]));
}

constexpr uint32_t kQginTagComponent = QginTag("COMP");
constexpr uint32_t kQginTagContainer = QginTag("CTNR");
constexpr uint32_t kQginTagAlert = QginTag("ALRT");
constexpr uint32_t kQginTagList = QginTag("LIST");
constexpr uint32_t kQginTagListBox = QginTag("LTBX");
constexpr uint32_t kQginTagCheckBox = QginTag("CKBX");
constexpr uint32_t kQginTagRadioButton = QginTag("RDBT");
constexpr uint32_t kQginTagImplicitList = QginTag("IMPL");
constexpr uint32_t kQginTagCommandMenu = QginTag("CMMN");
constexpr uint32_t kQginTagPopupWindow = QginTag("POPN");
constexpr uint32_t kQginTagPopupList = QginTag("PULS");
constexpr uint32_t kQginTagListItem = QginTag("LTIM");
constexpr uint32_t kQginTagButton = QginTag("BTN$");
constexpr uint32_t kQginTagTitle = QginTag("TTL$");
constexpr uint32_t kQginTagLabel = QginTag("LBL$");
constexpr uint32_t kQginTagScrollBar = QginTag("SCBR");
constexpr uint32_t kQginTagTextInput = QginTag("TXIN");
constexpr uint32_t kQginTagTextBox = QginTag("TXTB");
constexpr uint32_t kQginTagDateField = QginTag("DFIE");
constexpr uint32_t kQginTagConfirm = QginTag("CONF");
constexpr uint32_t kQginTagGauge = QginTag("GGE$");
constexpr uint32_t kQginTagTicker = QginTag("TKR$");
constexpr uint32_t kQginTagString = QginTag("STR$");
constexpr uint32_t kQginTagStringBuffer = QginTag("STRB");
constexpr uint32_t kQginTagArray = QginTag("ARRY");
constexpr uint32_t kQginTagTextLayout = QginTag("LBMG");

// The toolkit's value for no object.
constexpr int32_t kQginNone = -1;

// Error numbers of QginThrowError.
constexpr int32_t kQginErrorArgument = 3;
constexpr int32_t kQginErrorHandle = 4;
constexpr int32_t kQginErrorState = 5;
constexpr int32_t kQginErrorLock = 7;
constexpr int32_t kQginErrorNotProvided = -1;

// Hands the number to the port's error slot, which does not return in this system (it ends the
// VM run; a test's port throws). A caller that goes on returns the value its Part names.
void QginThrowError(int32_t number);

// Plain memory for records of the whole toolkit run: zeroed, or null (a negative size does not
// reach the port). Freeing null is error 4.
void* QginPlatformAlloc(int32_t size);
void QginPlatformFree(void* pointer);

// Movable memory: a handle or -1 when the port has none (or the handle table is full).
int32_t QginHandleAlloc(int32_t size);
// Error 4 for 0, -1 or a handle that is not live.
void QginHandleFree(int32_t handle);
// The block's current address, pinned until the matching unlock; locks nest. Error 4 (null)
// for a handle that is not live, error 7 (null) when the port cannot lock it.
void* QginHandleLock(int32_t handle);
void QginHandleUnlock(int32_t handle);
// Locks and checks the 32-bit tag at the offset: the address, or error 4 (and null, unlocked)
// on a mismatch.
void* QginHandleLockTyped(int32_t handle, int32_t tagOffset, uint32_t tag);
// The same without an error: null for a stale handle or another type. For answers that arrive
// after their object may be gone.
void* QginHandleProbeTyped(int32_t handle, int32_t tagOffset, uint32_t tag);
// 1 when the handle is live and carries the tag at the offset, else 0; never an error.
int32_t QginHandleHasTag(int32_t handle, int32_t tagOffset, uint32_t tag);

// Field accessors: lock, check the tag, access the field at the byte place, unlock. On a failed
// check the getters answer 0 and the setters store nothing.
int32_t QginObjectGetWord(int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place);
void QginObjectSetWord(
    int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place, int32_t value);
void QginObjectSetTwoWords(int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place1,
    int32_t value1, int32_t place2, int32_t value2);
int32_t QginObjectGetShort(int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place);
int32_t QginObjectGetByte(int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place);
void QginObjectSetByte(
    int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place, int32_t value);
// Stores a 0 or 1 (QginCheckFlag first).
void QginObjectSetFlag(
    int32_t handle, int32_t tagOffset, uint32_t tag, int32_t place, int32_t value);
// 1 for 0 or 1; error 3 (and 0) for any other value.
int32_t QginCheckFlag(int32_t value);

// Deletes an object whose tag sits at the start: clears the tag, then frees the block.
void QginObjectDelete(int32_t handle, uint32_t tag);

// The number of live handles of this run (for the toolkit's own checks and its tests).
int32_t QginHandleCount();
