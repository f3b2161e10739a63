// The host's functions handed to the network and media ports beneath it; see HostLinks.h.
#include "host/HostLinks.h"

#include "host/MidletLifecycle.h"
#include "host/VmRunner.h"
#include "vmservices/mvConnection.h"
#include "wbx/mivrel_sock/NetLink.h"
#include "wbx/mivrel_sock/PortServices.h"
#include "wbx/mivrel_sock/QmHttp.h"
#include "wbx/mivrel_sock/UdpCommLink.h"
#include "wbx/src/MMAPIv2/DShowPlayer.h"
#include "wbx/src/OtaConnMgr.h"

void RegisterNetLinks()
{
    SetNetLink(
        NetLink { AmNotifySocketEvent, OtaConnMgr::Init, OtaConnMgr::Init_Network_Preinstalled,
            OtaConnMgr::Init_NetWork, OtaConnMgr::Open, OtaConnMgr::OpenPreinstalled,
            OtaConnMgr::OpenNetwork, OtaConnMgr::Release, OtaConnMgr::GetStatus,
            GetRunningSuiteRecord, SetSuspendAllowed, AmNotifySecureSocketEvent });
    SetUdpCommLink(UdpCommLink {
        AmNotifyUdpEvent, AmNotifyUdpReceiveEvent, AmNotifyHostNameEvent, AmCommNotifyEvent });
    SetHttpLink(HttpLink { AmNotifyHttpEvent, OtaConnMgr::getProxy });
    mvhttpSetPortLayer(MvHttpPortLayer { PortLayer_Start, PortLayer_Stop });
    // A player's video window clears the suspend switch around its moves.
    DShowPlayer_SetSuspendAllowedSetter(SetSuspendAllowed);
}
