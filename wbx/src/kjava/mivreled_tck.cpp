// The test-harness functions of the VM threads, passed to the harness the host registered.
#include "wbx/src/kjava/mivreled_tck.h"

#include "platform/win/ModuleState.h"

#include <atomic>

namespace {

// Process-wide: registered at the host's start, before its VM threads; the atomics let any
// thread read it.
struct TckLinkState {
    std::atomic<int (*)(const char*)> request { nullptr };
    std::atomic<int (*)(const VmRequest*)> step { nullptr };
    std::atomic<int (*)(const VmRequest*)> handleRequest { nullptr };
    std::atomic<int (*)()> getState { nullptr };
};

TckLinkState& Link() { return platform::win::Module<TckLinkState>(); }

} // namespace

void SetTckLink(const TckLink& link)
{
    TckLinkState& state = Link();
    state.request = link.request;
    state.step = link.step;
    state.handleRequest = link.handleRequest;
    state.getState = link.getState;
}

int mvtckRequest(const char* url)
{
    auto request = Link().request.load();
    return request ? request(url) : -1;
}

int tck_step(const VmRequest* request)
{
    auto step = Link().step.load();
    return step ? step(request) : 0;
}

int tck_handleRequest(const VmRequest* request)
{
    auto handle = Link().handleRequest.load();
    return handle ? handle(request) : 0;
}

int tck_getState()
{
    auto state = Link().getState.load();
    return state ? state() : 0;
}

int tck_isSequenceActive() { return tck_getState() != 0 ? 1 : 0; }
