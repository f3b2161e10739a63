// mivrel-cellnet, the simulated cell network: handsets' radio links and control clients connect
// to it on 127.0.0.1. It plays network and SMS centre: every SUBMIT from a handset becomes a real
// SMS-SUBMIT PDU, kept for the control clients to read, and, once accepted, an SMS-DELIVER with
// the centre's time stamp for the addressed handset when that one is attached. Control lines
// (answered "OK ..." or "ERROR <why>", lists ending with "END"):
//
//   SENT                              every SUBMIT so far: "SUBMIT <from> <answer> <pduHex>"
//   WAITSENT <count> <timeoutMs>      "OK" once that many SUBMITs came, else "ERROR timeout"
//   SEND <to> <from> <port|-> <utf8Hex>  a text from `from` to the handset `to`: "OK <segments>"
//   INJECT <to> <pduHex>              an SMS-DELIVER as given
//   SCRIPT error <hresult> <count> [<skip>]  after `skip` more SUBMITs, the next `count` fail
//                                     with that error
//   SCRIPT refuse-type <type>         SUBMITs to numbers starting with '0' sent with that address
//                                     type fail with RIL_E_INVALIDADDRESS
//   SCRIPT silent <count>             the next `count` SUBMITs get no answer
//   SCRIPT delay <ms>                 answers come that much later
//   SCRIPT refuse-init <count>        the next `count` HELLOs are refused
//   SCRIPT answer-first <count>       the next `count` radio links make each result callback
//                                     before their RIL_SendMsg returns, as a quick radio may
//   SCRIPT clear
//
// One thread per connection; one lock over the network's state.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform::radio {

class CellNetwork {
public:
    // Listens on 127.0.0.1:port (0: a free one); Port() tells which.
    explicit CellNetwork(int port = 0);
    ~CellNetwork();
    CellNetwork(const CellNetwork&) = delete;
    CellNetwork& operator=(const CellNetwork&) = delete;

    bool Listening() const { return m_listener >= 0; }
    int Port() const { return m_port; }
    // Serves until the object goes (the tool's main calls it on its own thread).
    void Start();

private:
    struct Handset;
    struct Connection;
    void Accept();
    void Serve(std::shared_ptr<Connection> connection);
    std::string Control(const std::string& line);
    void Submit(Connection& connection, const std::string& line);
    bool DeliverTo(const std::string& number, const std::string& pduHex);

    int m_listener = -1;
    int m_port = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::thread m_acceptor;
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::vector<std::thread> m_threads;
    std::vector<std::string> m_sent;
    struct Script {
        long errorCount = 0;
        long errorSkip = 0;
        std::string errorHresult;
        std::set<int> refusedTypes;
        long silentCount = 0;
        int delayMs = 0;
        long refuseInit = 0;
        long answerFirst = 0;
    } m_script;
    unsigned m_reference = 0;
};

} // namespace platform::radio
