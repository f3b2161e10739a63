// The class factory of the SMS rule client. Reference count 1 at creation.
#pragma once

#include "platform/com/Unknown.h"

#include <atomic>

class CFactory final : public IClassFactory {
public:
    CFactory();
    ~CFactory();

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

private:
    std::atomic<LONG> m_refs { 1 };
};
