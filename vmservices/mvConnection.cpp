// The open connections of a VM run and the record-store files left open (see mvConnection.h).
// Both lists are made in pointer memory on first use and live in the VM sections' words, so each
// start begins without them; VM run thread only.
#include "vmservices/mvConnection.h"

#include "platform/vm/VmSections.h"
#include "qzc/src/qm_file_fs.h"
#include "vmservices/mvMemory.h"
#include "vmservices/mvNativeMethod.h"
#include "vmservices/mvParts.h"
#include "vmservices/mvPlatformResource.h"
#include "vmservices/mvProperty.h"
#include "wbx/mivrel_sock/PortConnections.h"
#include "wbx/mivrel_sock/PortServices.h"

#include <cstring>

namespace {

// Tracks the handles a VM run has open in the port, so that whatever is left behind can be closed
// in one sweep. mvConnection_initialize reads the limits, hooks the suspend, resume and release
// callbacks into the platform resources and makes the connection list, which must exist before a
// record can be registered. Suspend and release empty that list through mvConnection_closeAll.
// Record-store files have a list of their own, made by the first registration and freed by
// mvRms_closeAllOpenFiles.
struct ConnectionManager {
    int32_t maxSockets, maxDatagrams, maxSecureSockets, serialPorts;
    MvFileList* connections;
    MvFileList* rmsFiles;
};

MIVREL_VM_BSS ConnectionManager g_manager;

constexpr const char* kInitializeError = "CONNECTION: initialize error.";
constexpr const char* kIllegalStatus = "CONNECTION: illegal status";

// Registration takes this record's address, so it has static storage instead of living on the
// stack of mvConnection_initialize.
MIVREL_VM_DATA mvPlatformResourceRecord g_resource
    = { nullptr, mvConnection_onSuspend, mvConnection_onResume, mvConnection_onRelease };

// The count of non-empty comma-separated names, at least 1.
int32_t CountSerialPorts(const char* ports)
{
    int32_t count = 0;
    // Each turn steps over one name and its comma. "A,,B" gives lengths 1, 0 and 1, so the count
    // is 2; a null or empty text skips the loop and gives 1.
    for (const char* p = ports; p && *p;) {
        const char* comma = std::strchr(p, ',');
        const size_t length = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
        count += length > 0 ? 1 : 0;
        p += length + (comma ? 1 : 0);
    }
    return count > 0 ? count : 1;
}

void ClosePort(const MvConnectionRecord* record)
{
    switch (record->type) {
    case kMvConnectionHttp:
        QmHttpClose(record->nativeHandle);
        break;
    case kMvConnectionSocket:
        QmSocketClose(record->nativeHandle);
        break;
    case kMvConnectionSecureSocket:
        QmSecureSocketClose(record->nativeHandle);
        break;
    case kMvConnectionDatagram:
        QmUdpClose(record->nativeHandle);
        break;
    case kMvConnectionSerial:
        QmCommClose(record->nativeHandle);
        break;
    default:
        mvNativeMethod_fatalError(kIllegalStatus);
    }
}

// The list hands back null when it is empty or an entry is missing, so a stored 0 could not be
// told from the end of the list. It is kept as -1 instead.
void* FileWord(int32_t file)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(file == 0 ? -1 : file));
}

} // namespace

void mvConnection_initialize()
{
    g_manager.maxSockets = QmSocketGetMaxCount();
    g_manager.maxDatagrams = QmUdpGetMaxCount();
    g_manager.maxSecureSockets = QmSecureSocketGetMaxCount();
    // The event queues are sized from these maxima, so a port that reports none of a kind stops
    // the VM here.
    if (g_manager.maxSockets <= 0 || g_manager.maxDatagrams <= 0 || g_manager.maxSecureSockets <= 0)
        mvNativeMethod_fatalError(kInitializeError);
    g_manager.serialPorts = CountSerialPorts(mvProperty_getUtf8("microedition.commports"));
    // A repeated call refreshes the limits but keeps the list and its records, and does not
    // register the callbacks twice.
    if (g_manager.connections)
        return;
    if (!mvPlatformResource_register(&g_resource))
        mvNativeMethod_fatalError(kInitializeError);
    auto* list = static_cast<MvFileList*>(mvMemory_allocPointer(sizeof(MvFileList)));
    if (!list)
        mvNativeMethod_fatalError(kInitializeError);
    mvFileList_init(list);
    g_manager.connections = list;
}

int32_t mvConnection_getMaxSockets() { return g_manager.maxSockets; }
int32_t mvConnection_getMaxDatagrams() { return g_manager.maxDatagrams; }
int32_t mvConnection_getMaxSecureSockets() { return g_manager.maxSecureSockets; }
int32_t mvConnection_getSerialPortCount()
{
    return g_manager.serialPorts > 0 ? g_manager.serialPorts : 1;
}

MvConnectionRecord* mvConnection_newRecord(int32_t type)
{
    auto* record
        = static_cast<MvConnectionRecord*>(mvMemory_allocPointer(sizeof(MvConnectionRecord)));
    // The record is not listed yet. It must be in the open state with a real handle before
    // mvConnection_closeAll can meet it, or that call is fatal.
    if (record)
        *record = { kMvConnectionNew, type, -1 };
    return record;
}

int32_t mvConnection_register(MvConnectionRecord* record)
{
    if (!g_manager.connections || !record)
        return -1;
    return mvFileList_add(g_manager.connections, record);
}

MvConnectionRecord* mvConnection_unregister(MvConnectionRecord* record)
{
    if (!g_manager.connections)
        return nullptr;
    return static_cast<MvConnectionRecord*>(mvFileList_remove(g_manager.connections, record));
}

void mvConnection_closeAll()
{
    if (!g_manager.connections)
        return;
    // Popping takes the record off the list before its port is closed, so the loop ends even if a
    // close fails. The record itself is not freed here.
    while (void* object = mvFileList_popLast(g_manager.connections)) {
        auto* record = static_cast<MvConnectionRecord*>(object);
        if (record->state == kMvConnectionClosed)
            continue; // its close is under way
        if (record->state != kMvConnectionOpen || record->nativeHandle == -1)
            mvNativeMethod_fatalError(kIllegalStatus);
        // Set before the port call, so code that looks at the record during the close finds it
        // closed already.
        record->state = kMvConnectionClosed;
        ClosePort(record);
    }
}

void mvConnection_onSuspend() { mvConnection_closeAll(); }

void mvConnection_onResume()
{
    // Suspending emptied the list, so an entry found now was registered while the VM was
    // suspended.
    if (g_manager.connections && g_manager.connections->first)
        mvNativeMethod_fatalError(kIllegalStatus);
}

void mvConnection_onRelease()
{
    mvConnection_closeAll();
    if (g_manager.connections) {
        mvMemory_freePointer(g_manager.connections);
        // With the pointer cleared, a later register returns -1 and a later unregister returns
        // null instead of touching freed memory.
        g_manager.connections = nullptr;
    }
}

int32_t mvRms_registerOpenFile(int32_t file)
{
    if (!g_manager.rmsFiles) {
        auto* list = static_cast<MvFileList*>(mvMemory_allocPointer(sizeof(MvFileList)));
        if (!list)
            return -1;
        mvFileList_init(list);
        g_manager.rmsFiles = list;
    }
    return mvFileList_add(g_manager.rmsFiles, FileWord(file));
}

int32_t mvRms_unregisterOpenFile(int32_t file)
{
    if (!g_manager.rmsFiles)
        return 0;
    // The same mapping as at registration is needed to find the entry. For file 0 the result is 0
    // whether or not it was listed.
    void* removed = mvFileList_remove(g_manager.rmsFiles, FileWord(file));
    return removed ? file : 0;
}

void mvRms_closeAllOpenFiles()
{
    if (!g_manager.rmsFiles)
        return;
    while (void* object = mvFileList_popLast(g_manager.rmsFiles)) {
        const auto file = static_cast<int32_t>(reinterpret_cast<intptr_t>(object));
        // -1 stands for a registered 0, which is no handle to close.
        if (file != -1)
            QmFileClose(file);
    }
    mvMemory_freePointer(g_manager.rmsFiles);
    // The next registration sees null and makes a new list.
    g_manager.rmsFiles = nullptr;
}
