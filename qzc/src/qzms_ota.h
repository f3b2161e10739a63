// Installation of MIDlet suites into the store: the set-up of a run, the two check steps (a
// descriptor before its JAR is fetched, a JAR that comes without one) and the installation
// itself, which either completes or leaves the store as it was. Every step reports through a
// callback of the caller, which may cancel between steps; the outcome is an install status
// (900-911, or 256) that the store's last-error word also keeps. One installation at a time:
// the set-up is process-wide and the steps run on one thread.
#pragma once

#include "wbx/src/kjava/VmRequest.h"

#include <cstdint>

// Install status codes.
constexpr int32_t QZMS_OTA_SUCCESS = 900;
constexpr int32_t QZMS_OTA_NO_STORAGE = 901;
constexpr int32_t QZMS_OTA_CANCELLED = 902;
constexpr int32_t QZMS_OTA_JAR_SIZE = 904;
constexpr int32_t QZMS_OTA_ATTRIBUTE_MISMATCH = 905;
constexpr int32_t QZMS_OTA_INVALID_DESCRIPTOR = 906;
constexpr int32_t QZMS_OTA_INVALID_JAR = 907;
constexpr int32_t QZMS_OTA_INCOMPATIBLE = 908;
constexpr int32_t QZMS_OTA_SIGNATURE = 909;
constexpr int32_t QZMS_OTA_PERMISSION = 910;
constexpr int32_t QZMS_OTA_PUSH = 911;
constexpr int32_t QZMS_OTA_OTHER = 256;

// Where a descriptor or a JAR comes from.
constexpr int32_t kInstallSourceFile = 0; // a file under "gfs://java/" named by `name`
constexpr int32_t kInstallSourceMemoryAndFile = 1; // in memory, and the same bytes as that file
constexpr int32_t kInstallSourceMemory = 2;
constexpr int32_t kInstallSourceNone = 255; // no descriptor

struct InstallSource {
    int32_t kind;
    char name[64]; // relative to "gfs://java/"
    const uint8_t* data;
    int32_t size;
};

struct InstallContext;

// (6, step 0-5, null) for progress, then (6, 6, result area) or (-1, status, null); 0 cancels.
using QzmsOtaCheckCallback = int32_t (*)(int32_t kind, int32_t step, void* data);
// (10, step 0-9, -1, context) for progress, then (10, 10, suite id, context) or
// (-1, status, -1, context); 0 cancels.
using QzmsOtaInstallCallback
    = int32_t (*)(int32_t kind, int32_t step, int32_t suiteId, InstallContext* context);
// Called once in an update, just before the new JAR takes the old one's place, with the old
// suite's "MIDlet-Delete-Notify" value.
using QzmsOtaDeleteNotify = void (*)(const char* deleteNotifyUrl, void* argument);

struct InstallContext {
    QzmsOtaInstallCallback callback;
    QzmsOtaDeleteNotify deleteNotify;
    void* deleteNotifyArgument;
    int32_t category;
    int32_t keepData; // 1: an update keeps the old suite's record stores and settings
    int32_t trusted; // handed to the descriptor library's pair check
};

constexpr int32_t kInstallInfoTextBytes = 4096;

// What the check steps found, for the caller's confirmation screen. Texts are NUL-terminated
// and cut at 4095 bytes.
struct InstallInfo {
    char name[kInstallInfoTextBytes];
    char version[kInstallInfoTextBytes];
    char vendor[kInstallInfoTextBytes];
    char jarUrl[kInstallInfoTextBytes]; // resolved against the descriptor's address
    char jarSize[kInstallInfoTextBytes];
    char midlet1[kInstallInfoTextBytes];
    char configuration[kInstallInfoTextBytes];
    char profile[kInstallInfoTextBytes];
    char installNotify[kInstallInfoTextBytes];
    char description[kInstallInfoTextBytes];
    char dataSize[kInstallInfoTextBytes];
    int32_t isSigned; // the descriptor carries "MIDlet-Jar-RSA-SHA1"
    int32_t installed; // a suite of the same name and vendor is installed
    // Set only when installed: 0 when the new suite is unsigned and the installed one trusted.
    int32_t trustKept;
    // Set only when installed: 1 the installed version is higher, 0 equal, -1 lower.
    int32_t versionOrder;
    char newVersion[kInstallInfoTextBytes];
    char installedVersion[kInstallInfoTextBytes];
};
static_assert(sizeof(InstallInfo) == 53264);

// Keeps the parameters of the next steps; a null source or address keeps the previous one.
void qzms_ota_setup(int32_t category, const InstallSource* descriptor,
    const char* descriptorAddress, const InstallSource* jar, int32_t keepData, InstallInfo* result,
    QzmsOtaCheckCallback checkCallback, QzmsOtaInstallCallback installCallback, int32_t trusted);
// The delete-notify function of the next installation and its argument.
void qzms_ota_setDeleteNotify(QzmsOtaDeleteNotify notify, void* argument);
// Runs the installation request of the VM run thread's queue (codes 9 and 10): data byte 0
// selects 1 the descriptor check, 2 the installation, 3 the manifest check. 1 when a step ran.
int32_t qzms_ota_dispatch(const VmRequest* request);

// The manager's requests, run at once on the calling thread; 0 after the step ran, its outcome
// in the store status.
int32_t qzms_ota_requestCheckJad(const InstallSource* descriptor, const char* descriptorAddress,
    InstallInfo* result, QzmsOtaCheckCallback checkCallback);
int32_t qzms_ota_requestInstall(int32_t category, const InstallSource* descriptor,
    const char* descriptorAddress, const InstallSource* jar, int32_t keepData,
    QzmsOtaInstallCallback installCallback, QzmsOtaDeleteNotify deleteNotify, int32_t trusted,
    void* deleteNotifyArgument);
void qzms_ota_setDeleteNotifyCallback(QzmsOtaDeleteNotify notify, void* argument);
// The handler's result for codes 9 and 10, else `fallback`.
int32_t qzms_ota_runEvent(int32_t fallback, const VmRequest* request);

void qzms_ota_checkDescriptor();
void qzms_ota_checkManifest();
void qzms_ota_installInternal();

// The signature check of an installation: 0 (with the domain id) or -1 with status 909 for a
// signature that does not hold, 256 for any other failure.
int32_t qzms_ota_checkIntegrity(const uint8_t* descriptor, int32_t descriptorSize,
    const uint8_t* jar, int32_t jarSize, int32_t* domainId, int32_t* status);

// Registers the push connections that "MIDlet-Push-<n>" of the descriptor in force name (all
// checked first, then added to the push table and the registry); status 900, or 911 with
// nothing of this call left registered.
struct OamsEnvRecord;
struct OamsDescriptorRecord;
struct OamsJarRecord;
struct MidletInfo;
int32_t qzms_ota_registerPush(OamsEnvRecord* env, OamsDescriptorRecord* descriptor, int32_t suiteId,
    int32_t midletCount, const MidletInfo* midlets, const char* suiteName, int32_t* status);

// At the store's start and at every outermost take of its lock: finishes or takes back an
// installation that was interrupted in its commit ("gfs://java/install.jnl"). 0 none,
// 1 finished, 2 taken back.
int32_t qzms_ota_recover();
// At the store's start and at the start of an installation, with no journal pending: removes
// the temporary files and the files put aside that interrupted installations left under any id
// of the index.
void qzms_ota_clearLeftovers();

// Source helpers. The set-up's descriptor and JAR opened with the descriptor library, from
// memory or, for a file, through the read callbacks, which read at the asked offset; null or
// the invalid handle on failure.
OamsDescriptorRecord* qzms_ota_openJad(OamsEnvRecord* env, int32_t* error);
OamsJarRecord* qzms_ota_openJar(OamsEnvRecord* env, int32_t* error);
int32_t qzms_ota_readJad(uint8_t* buffer, int32_t offset, int32_t size);
int32_t qzms_ota_readJar(uint8_t* buffer, int32_t offset, int32_t size);
// The size of a source, or -1.
int32_t qzms_ota_sourceSize(const InstallSource* source);
// Copies at most size - 1 bytes and terminates.
void qzms_ota_copyText(char* destination, int32_t size, const char* text, int32_t length);
// The descriptor library's results as install statuses, for a descriptor and for a manifest or
// the pair check.
int32_t qzms_ota_jadStatus(int32_t result);
int32_t qzms_ota_jarStatus(int32_t result);
