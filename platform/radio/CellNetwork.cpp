// The simulated cell network; see CellNetwork.h.
#include "platform/radio/CellNetwork.h"

#include "platform/radio/PosixCellSocket.h"
#include "platform/radio/SmsPdu.h"
#include "platform/win/Utf.h"

#include <chrono>
#include <sstream>

namespace platform::radio {
namespace {

// Acts as a phone network over loopback sockets. One thread accepts connections, and each
// connection gets a thread that reads lines in Serve. HELLO makes a connection a handset's; its
// SUBMITs are logged, answered as the script dictates and delivered to the handsets of the
// destination number, while other lines go to Control. m_lock guards the connections, threads,
// script and log, and is released before anything is sent to a socket. m_changed wakes those
// waiting for the log to grow.
constexpr const char* kOpNotAllowed = "81000704";
constexpr const char* kInvalidAddress = "8100044C";
constexpr unsigned kRilResultOk = 1;
constexpr unsigned kRilResultError = 3;

// Drops a leading "+", so that "+4911111" and "4911111" name the same handset.
std::string Normalised(const std::string& number)
{
    return !number.empty() && number[0] == '+' ? number.substr(1) : number;
}

// Splits the clock into the whole day, which gives the date, and the seconds since its midnight,
// which give the time.
SmsTime NowUtc()
{
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(now - day);
    return { static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
        static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()) };
}

// An empty field would vanish between the spaces of a line, so "-" stands for it; nullopt means
// bad hex.
std::optional<std::vector<uint8_t>> HexField(const std::string& field)
{
    return field == "-" ? std::optional<std::vector<uint8_t>>(std::vector<uint8_t>())
                        : FromHex(field);
}

} // namespace

struct CellNetwork::Connection {
    int fd = -1;
    std::string number; // set by HELLO: the connection is a handset's radio link
    int index = 0;
    // A handset's own thread sends results while other threads send it deliveries; the lock keeps
    // their lines from mixing.
    std::mutex writeLock;

    bool Send(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(writeLock);
        return SendText(fd, line + "\n");
    }
};

CellNetwork::CellNetwork(int port)
    : m_port(port)
{
    m_listener = ListenLoopback(m_port);
}

CellNetwork::~CellNetwork()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock that Accept takes before adding a connection: a new one is either in
        // the list and shut down here, or sees the flag and is closed there.
        m_stopping = true;
        // Shutting down ends the blocked accept and reads, while the descriptors stay reserved
        // until the threads using them have finished.
        ShutdownSocket(m_listener);
        for (const auto& connection : m_connections)
            ShutdownSocket(connection->fd);
    }
    // Wakes WAITSENT requests, whose condition also looks at m_stopping; otherwise joining would
    // last until their timeouts.
    m_changed.notify_all();
    // Once the acceptor has ended, no more threads can be added to m_threads.
    if (m_acceptor.joinable())
        m_acceptor.join();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        threads.swap(m_threads);
    }
    // Joined without m_lock, because Serve takes it on its way out and would otherwise deadlock.
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& connection : m_connections)
        CloseSocket(connection->fd);
    CloseSocket(m_listener);
}

void CellNetwork::Start()
{
    // A second call does nothing while the acceptor exists, and without a listener there is
    // nothing to accept.
    if (m_listener >= 0 && !m_acceptor.joinable())
        m_acceptor = std::thread([this] { Accept(); });
}

void CellNetwork::Accept()
{
    for (;;) {
        // Waits without the lock, so that the other threads can work in the meantime.
        const int fd = AcceptConnection(m_listener);
        std::lock_guard<std::mutex> hold(m_lock);
        if (fd < 0 || m_stopping) {
            CloseSocket(fd);
            return;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        // The entry stays in the list after the peer leaves; its descriptor is closed by the
        // destructor.
        m_connections.push_back(connection);
        m_threads.emplace_back([this, connection] { Serve(connection); });
    }
}

void CellNetwork::Serve(std::shared_ptr<Connection> connection)
{
    LineReader reader(connection->fd);
    std::string line;
    while (reader.ReadLine(line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "HELLO") {
            std::string number;
            int index = 0;
            in >> number >> index;
            bool refused = false;
            bool answerFirst = false;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_script.refuseInit > 0) {
                    --m_script.refuseInit;
                    refused = true;
                }
                // The same number may register again under another index; the same pair of number
                // and index is refused while its holder is connected.
                for (const auto& other : m_connections)
                    refused |= other != connection && other->index == index
                        && Normalised(other->number) == Normalised(number);
                if (!refused) {
                    connection->number = number;
                    connection->index = index;
                    if (m_script.answerFirst > 0) {
                        --m_script.answerFirst;
                        answerFirst = true;
                    }
                }
            }
            connection->Send(refused ? std::string("REFUSED ") + kOpNotAllowed
                    : answerFirst    ? "OK answer-first"
                                     : "OK");
        } else if (kind == "SUBMIT" && !connection->number.empty()) {
            // A SUBMIT before a successful HELLO does not get here: it falls to Control, which
            // answers that the command is unknown.
            Submit(*connection, line);
        } else {
            connection->Send(Control(line));
        }
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // Deliveries skip a connection without a number, and the handset can register the same number
    // and index again.
    connection->number.clear();
    connection->index = 0;
}

void CellNetwork::Submit(Connection& connection, const std::string& line)
{
    std::istringstream in(line);
    std::string kind, addressHex, headerHex, bodyHex;
    long command = 0;
    int type = 0, plan = 0, alphabet = 0, length = 0;
    in >> kind >> command >> type >> plan >> addressHex >> alphabet >> headerHex >> length
        >> bodyHex;
    const auto address = FromHex(addressHex);
    const auto header = HexField(headerHex);
    const auto body = HexField(bodyHex);
    // A malformed line is answered with E_INVALIDARG and is neither logged nor counted against the
    // script.
    if (in.fail() || !address || !header || !body) {
        connection.Send("RESULT " + std::to_string(command) + " " + std::to_string(kRilResultError)
            + " 80070057");
        return;
    }
    const SmsAddress destination { std::string(address->begin(), address->end()), type };
    SmsUserData data { alphabet, *header, length, *body };
    // The cast keeps the low eight bits of the command, so 300 becomes 44; the RESULT line carries
    // the full value.
    const std::string pdu = ToHex(BuildSubmitPdu(static_cast<uint8_t>(command), destination, data));

    std::string answer = "ok", hresult = "0";
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The first matching rule decides. A refused address type uses up no counters. With an
        // error count of 1 and a skip of 2, two submits pass, the third fails and the fourth
        // passes; silent answers are considered once the errors are spent.
        if (!destination.number.empty() && destination.number[0] == '0'
            && m_script.refusedTypes.count(type)) {
            answer = "error";
            hresult = kInvalidAddress;
        } else if (m_script.errorCount > 0 && m_script.errorSkip > 0) {
            --m_script.errorSkip;
        } else if (m_script.errorCount > 0) {
            --m_script.errorCount;
            answer = "error";
            hresult = m_script.errorHresult;
        } else if (m_script.silentCount > 0) {
            --m_script.silentCount;
            answer = "silent";
        }
        delayMs = m_script.delayMs;
        // Logged before the answer goes out, whatever the outcome, so WAITSENT can return before
        // the handset has its RESULT.
        m_sent.push_back("SUBMIT " + connection.number + " " + answer + " " + pdu);
    }
    m_changed.notify_all();
    // The handset gets no RESULT, and the message is not delivered either.
    if (answer == "silent")
        return;
    // Sleeps without m_lock, so the delay holds up this connection's thread and not the others.
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    connection.Send("RESULT " + std::to_string(command) + " "
        + std::to_string(answer == "ok" ? kRilResultOk : kRilResultError) + " " + hresult);
    // Delivery follows the RESULT, so a handset writing to itself sees its answer first. Whether a
    // recipient exists does not change that answer. The number is not empty, as Serve checked, so
    // its first character can be read.
    if (answer == "ok") {
        SmsDeliver deliver;
        deliver.origin = { connection.number, connection.number[0] == '+' ? 1 : 0 };
        deliver.serviceCentreTime = NowUtc();
        deliver.userData = data;
        DeliverTo(destination.number, ToHex(BuildDeliverPdu(deliver)));
    }
}

bool CellNetwork::DeliverTo(const std::string& number, const std::string& pduHex)
{
    // The targets are collected under the lock and written to after its release; the shared
    // pointers keep them alive. True means that a handset matched, not that the line reached it.
    std::vector<std::shared_ptr<Connection>> targets;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const auto& connection : m_connections)
            if (!connection->number.empty() && Normalised(connection->number) == Normalised(number))
                targets.push_back(connection);
    }
    for (const auto& target : targets)
        target->Send("DELIVER " + pduHex);
    return !targets.empty();
}

std::string CellNetwork::Control(const std::string& line)
{
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "SENT") {
        std::lock_guard<std::mutex> hold(m_lock);
        std::string reply;
        for (const std::string& sent : m_sent)
            reply += sent + "\n";
        // No line break after "END", because Connection::Send adds it.
        return reply + "END";
    }
    if (kind == "WAITSENT") {
        std::size_t count = 0;
        int timeoutMs = 0;
        in >> count >> timeoutMs;
        std::unique_lock<std::mutex> hold(m_lock);
        // The lock is released while waiting, so submits can be logged. Stopping also ends the
        // wait but is reported as an error.
        const bool enough = m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
            [&] { return m_stopping || m_sent.size() >= count; });
        return enough && !m_stopping ? "OK" : "ERROR timeout";
    }
    if (kind == "SEND") {
        std::string to, from, port, textHex;
        in >> to >> from >> port >> textHex;
        const auto text = FromHex(textHex);
        if (in.fail() || !text)
            return "ERROR bad SEND";
        // -1 tells SegmentText that there is no port.
        int portNumber = -1;
        if (port != "-") {
            try {
                portNumber = std::stoi(port);
            } catch (const std::exception&) {
                return "ERROR bad port";
            }
            if (portNumber < 0 || portNumber > 65535)
                return "ERROR bad port";
        }
        uint8_t reference = 0;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // The reference is one byte and wraps from 255 to 0; the segments of one text share
            // it.
            reference = static_cast<uint8_t>(++m_reference);
        }
        const auto segments = SegmentText(
            FromUtf8(std::string_view(reinterpret_cast<const char*>(text->data()), text->size())),
            portNumber, reference);
        for (const SmsUserData& segment : segments) {
            SmsDeliver deliver;
            deliver.origin = { from, !from.empty() && from[0] == '+' ? 1 : 0 };
            deliver.serviceCentreTime = NowUtc();
            deliver.userData = segment;
            // Stops at the first segment without a handset; earlier segments may already have been
            // delivered.
            if (!DeliverTo(to, ToHex(BuildDeliverPdu(deliver))))
                return "ERROR no handset " + to;
        }
        return "OK " + std::to_string(segments.size());
    }
    if (kind == "INJECT") {
        std::string to, pdu;
        in >> to >> pdu;
        const auto bytes = FromHex(pdu);
        // The parse is a check alone: the hex is passed on as it came.
        if (!bytes || !ParseDeliverPdu(*bytes))
            return "ERROR not an SMS-DELIVER";
        return DeliverTo(to, pdu) ? "OK" : "ERROR no handset " + to;
    }
    if (kind == "SCRIPT") {
        std::string what;
        in >> what;
        std::lock_guard<std::mutex> hold(m_lock);
        if (what == "error") {
            in >> m_script.errorHresult >> m_script.errorCount;
            // Clears the skip of an earlier script, so that leaving it out means 0.
            m_script.errorSkip = 0;
            // Clearing the stream is limited to a failed skip; a bad result or count stays failed
            // and gives "ERROR bad script".
            if (!in.fail() && !(in >> m_script.errorSkip))
                in.clear(); // the skip is optional
        } else if (what == "refuse-type") {
            int type = 0;
            in >> type;
            // Types add up over several requests until "clear".
            m_script.refusedTypes.insert(type);
        } else if (what == "silent") {
            in >> m_script.silentCount;
        } else if (what == "delay") {
            in >> m_script.delayMs;
        } else if (what == "answer-first") {
            in >> m_script.answerFirst;
        } else if (what == "refuse-init") {
            in >> m_script.refuseInit;
        } else if (what == "clear") {
            m_script = {};
        } else {
            return "ERROR unknown script " + what;
        }
        return in.fail() ? "ERROR bad script" : "OK";
    }
    return "ERROR unknown command " + kind;
}

} // namespace platform::radio
