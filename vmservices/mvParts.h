// The parts initialiser that registers the VM's optional parts anew at every start (the network
// part with its protocols, URL checker, VM callbacks and connection manager; the messaging part),
// the messaging queue's id, and small functions the services layer shares: the object lists of
// open connections and files, one-character UTF-8 steps and a case-blind comparison. VM run
// thread, except mvWma_postEvent (any thread).
#pragma once

#include <cstdint>

struct MvEventQueue;

// 0; called when the VM has started, before the MIDlet's classes run.
int32_t mvParts_Initializer();
int32_t mvParts_initializeNetwork();
int32_t mvParts_initializeWma();
void mvParts_registerProtocols();
// The Java timers' resume (natives/mvTimer.h), which the natives hand over when a thread first
// waits for a resume: the network part's resume callback runs it. Any thread.
void mvParts_setTimerResumeHandler(void (*handler)());

// Enters the messaging queue in the queue table and keeps its id, which it returns.
int32_t mvWma_registerEventQueue(MvEventQueue* queue);
// 1 posted, 0 refused (also before the messaging queue exists).
int32_t mvWma_postEvent(const int32_t* words, int32_t count);

// A list of objects in nodes of pointer memory. No lock: each list is used on the VM thread.
struct MvFileListNode {
    void* object;
    MvFileListNode* previous;
    MvFileListNode* next;
};
struct MvFileList {
    MvFileListNode* first;
    MvFileListNode* last;
};
void mvFileList_init(MvFileList* list);
// 0, or -1 (list unchanged) when no node can be allocated.
int32_t mvFileList_add(MvFileList* list, void* object);
// The last node's object, unlinked; null for an empty list.
void* mvFileList_popLast(MvFileList* list);
// The object after unlinking the first node that holds it; null when none does.
void* mvFileList_remove(MvFileList* list, void* object);

// One character of at most three bytes: 1, or 0 with 0xFFFD for a bad, short, overlong or
// surrogate sequence (the caller steps by the length its lead byte announces).
int32_t mvUtf8_decodeChar(const uint8_t* bytes, int32_t available, uint32_t* outCode);
// Bytes written: -1 when room is below 4, 0 for a surrogate, else 1 to 3.
int32_t mvUtf8_encodeChar(uint32_t code, uint8_t* destination, int32_t room);
// 0 when equal with a to z taken as capitals, else the signed difference of the first differing
// bytes.
int32_t mvString_compareIgnoreCase(const char* a, const char* b);
