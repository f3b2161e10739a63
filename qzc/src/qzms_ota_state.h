// What the installation steps share: the set-up of the run and the descriptor library's session.
#pragma once

#include "qzc/src/qzms_ota.h"
#include "vmservices/oams/Oams.h"

#include <optional>
#include <string>
#include <vector>

namespace qzms_ota_detail {

struct OtaState {
    InstallSource jad { kInstallSourceNone, {}, nullptr, 0 };
    InstallSource jar { kInstallSourceNone, {}, nullptr, 0 };
    std::string address;
    InstallInfo* result = nullptr;
    QzmsOtaCheckCallback check = nullptr;
    InstallContext context {};
};

OtaState& State();

// The descriptor library's work area and environment for one step; the area comes from the
// MIDP pool, or from the heap where no pool is set up (the manager's own tools).
class OamsSession {
public:
    OamsSession() = default;
    ~OamsSession();
    OamsSession(const OamsSession&) = delete;
    OamsSession& operator=(const OamsSession&) = delete;

    bool Start(int32_t sizeBytes);
    OamsEnv Env() const { return m_env; }
    // The descriptor of the set-up, the JAR and its manifest; null on failure.
    OamsDescriptor OpenJad(int32_t* error);
    OamsJar OpenJar(int32_t* error);
    OamsDescriptor OpenManifest(int32_t* error);
    OamsDescriptor Adopt(OamsDescriptor descriptor);

private:
    void* m_area = nullptr;
    bool m_pooled = false;
    OamsEnv m_env = nullptr;
    std::vector<OamsDescriptor> m_descriptors;
    OamsJar m_jar = nullptr;
};

// L of the descriptor size: ((size + 1023) / 1024) x 2048.
int32_t TransferBytes(int32_t descriptorSize);
// The descriptor library's work area: max(minimum, factor x L), bounded so that no size of an
// outside source can wrap it.
int32_t WorkAreaBytes(int32_t descriptorSize, int32_t factor, int32_t minimum);
std::optional<std::string> Value(OamsEnv env, OamsDescriptor descriptor, const char* key);
// A suite's name or vendor as the index keeps it: at most 63 bytes, cut between characters.
std::string StoredText(const std::string& text, size_t maxBytes);
int32_t Fail(int32_t status);

} // namespace qzms_ota_detail
