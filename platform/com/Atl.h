// The module object of in-process hosting: the programs initialise it with their instance at the
// start and end it last. Nothing is hosted here, so it only keeps whether it is initialised.
#pragma once

#include "platform/user/UserTypes.h"
#include "platform/win/Types.h"

class CComModule {
public:
    // S_OK; the object map is not read.
    HRESULT Init(const void* objectMap, HINSTANCE instance);
    void Term();

    bool IsInitialised() const { return m_initialised; }
    HINSTANCE GetModuleInstance() const { return m_instance; }

private:
    bool m_initialised = false;
    HINSTANCE m_instance = nullptr;
};
