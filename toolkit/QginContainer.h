// A container: a component holding an ordered list of children with one focused, which shows
// and hides its children by what is visible of it, paints them clipped to its client area and
// passes a direction-mode change down. Every component event reaches the container's dispatcher
// first and then the derived class's handler. The alert is this system's container.
#pragma once

#include "toolkit/QginComponent.h"

#include <cstdint>

struct QGIN_RECORD QginContainerPart {
    uint32_t tag; // CTNR
    int32_t focused; // -1 for none
    QginComEvtHandler subclassHandler;
    int32_t children; // QginArray of child handles
    int32_t reserved;
};

struct QginContainer {
    QginComponent common;
    QginContainerPart container;
};

constexpr int32_t kQginContainerTagOffset = offsetof(QginContainer, container);
// Where the part of a class derived from the container begins.
constexpr int32_t kQginContainerPartEnd = sizeof(QginContainer);

enum : int32_t {
    QG_CTNR_EVT_INSERTED = 29,
    QG_CTNR_EVT_REMOVING = 30,
    QG_CTNR_EVT_REMOVED = 31,
    QG_CTNR_EVT_FOCUS = 32,
};

// Locks the handle as a container, or error 4 (null).
QginContainer* QginContainerLock(int32_t container);

// 1, or 0 when the children array cannot be made (the common part released again).
int32_t QginContainerInit(int32_t handle, QginContainer* object, QginComEvtHandler subclassHandler,
    QginKeyEvtHandler activeKeyHandler, QginPointerEvtHandler pointerHandler, int32_t appType,
    int32_t kind);
void QginContainerRelease(QginContainer* object);
int32_t QginContainerDefaultComEvtHandler(QginComEvent* event);
// The class event handler of every container.
int32_t QginContainerDispatch(QginComEvent* event);

int32_t QginIsContainer(int32_t handle);
int32_t QginContainerGetCount(int32_t container);
int32_t QginContainerGetChild(int32_t container, int32_t index);
int32_t QginContainerFindKind(int32_t container, int32_t kind);
int32_t QginContainerGetFocusedIndex(int32_t container);

int32_t QginContainerStoreChild(int32_t container, int32_t index, int32_t child);
int32_t QginContainerInsert(int32_t container, int32_t index, int32_t child);
void QginContainerDropChild(int32_t container, int32_t index);
void QginContainerRemove(int32_t container, int32_t index);
void QginContainerRemoveAll(int32_t container, QginContainer* object);
void QginContainerSetFocusedIndex(int32_t container, int32_t index);
void QginContainerPaintChildren(int32_t container, int32_t context);
