// The HTTP porting functions (QmHttp*, their workers and the platform's HTTP library over
// libcurl) against the curl program, both fetching from nginx on 127.0.0.1: a GET of 32 MiB,
// and 1,000 GETs of 100 bytes one after the other (curl on one connection; ours through the
// session's kept-alive connection).
#include "bench/support/Ratios.h"
#include "wbx/mivrel_sock/QmHttp.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs a private nginx for the length of the program and times fetching two files from it. The
// porting functions report completion through Post, and Wait turns that into a blocking step, with
// g_waiter shared between them. The benchmarks are registered statically but run inside
// RunWithRatios, after main has set the link and StartNginx has filled in the port and directory.
// The HTTP side is shut down before the server stops.
constexpr size_t kBig = 32u << 20;
constexpr int kSmallCount = 1000;

std::string g_dir;
int g_port = 0;
pid_t g_nginx = -1;

// Holds one event, not a queue: a second Post before a Wait would overwrite the first. Each
// request must therefore be followed by its own Wait. The mutex guards all the fields.
struct Waiter {
    std::mutex lock;
    std::condition_variable changed;
    int32_t event = -1;
    int32_t value = 0;
    bool fresh = false;
};
Waiter g_waiter;

int32_t Post(int32_t, int32_t event, int32_t value)
{
    std::lock_guard hold(g_waiter.lock);
    g_waiter.event = event;
    g_waiter.value = value;
    g_waiter.fresh = true;
    g_waiter.changed.notify_all();
    return 1;
}

int32_t Wait()
{
    std::unique_lock hold(g_waiter.lock);
    // Testing the flag means an event that was posted before this call is still seen.
    g_waiter.changed.wait(hold, [] { return g_waiter.fresh; });
    g_waiter.fresh = false;
    // Event 7 yields its value, event 0 yields -1 and the rest yield 0. Get thus sees a positive
    // number only for received bytes.
    return g_waiter.event == 7 ? g_waiter.value : (g_waiter.event == 0 ? -1 : 0);
}

std::string Url(const std::string& name)
{
    return "http://127.0.0.1:" + std::to_string(g_port) + "/" + name;
}

// One GET through the porting functions; the body bytes.
size_t Get(const std::string& url, std::vector<uint8_t>& buffer)
{
    const int32_t h = QmHttpOpen(url.data(), static_cast<int32_t>(url.size()), 1, 1);
    Wait();
    QmHttpSendRequest(h);
    Wait();
    size_t total = 0;
    // The first receive gives the header block (it fits the buffer), the body follows.
    for (bool header = true;; header = false) {
        QmHttpReceive(h, buffer.data(), static_cast<int32_t>(buffer.size()));
        // Zero and failure both end the loop, so a broken transfer shows only as a smaller total.
        // For the small file the header block is skipped and 100 is added.
        const int32_t n = Wait();
        if (n <= 0)
            break;
        if (!header)
            total += static_cast<size_t>(n);
    }
    QmHttpClose(h);
    // Takes the event of the close, so that it is not mistaken for the answer to the next open.
    Wait();
    return total;
}

void StartNginx()
{
    g_dir = std::filesystem::temp_directory_path() / ("http_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(g_dir + "/www");
    std::ofstream(g_dir + "/www/big") << std::string(kBig, 'x');
    std::ofstream(g_dir + "/www/small") << std::string(100, 's');
    // Derived from the process id and kept within 20000 to 39999; process 45000 gets port 25000.
    g_port = 20000 + getpid() % 20000;
    // With no daemon and no master process, the forked child is itself the server, so its id is
    // the one to signal and wait for. The temporary paths keep nginx's files in the directory that
    // is removed at the end.
    std::ofstream(g_dir + "/nginx.conf")
        << "daemon off; master_process off; worker_processes 1; pid " << g_dir
        << "/nginx.pid; error_log " << g_dir << "/error.log;\n"
        << "events { worker_connections 64; }\n"
        << "http { access_log off; keepalive_requests 100000; client_body_temp_path " << g_dir
        << "; proxy_temp_path " << g_dir << "; fastcgi_temp_path " << g_dir << "; uwsgi_temp_path "
        << g_dir << "; scgi_temp_path " << g_dir << ";\n"
        << " server { listen 127.0.0.1:" << g_port << "; root " << g_dir << "/www; } }\n";
    g_nginx = fork();
    if (g_nginx == 0) {
        execlp(
            "nginx", "nginx", "-p", g_dir.c_str(), "-c", (g_dir + "/nginx.conf").c_str(), nullptr);
        // Reached only if nginx could not be started. _exit leaves out the exit handlers and
        // stream buffers copied from the parent.
        _exit(127);
    }
    const std::string probe = "curl -s -o /dev/null " + Url("small");
    // Tries until the server answers, with at most 100 pauses of 50 ms, about 5 seconds of sleep.
    for (int i = 0; i < 100 && std::system(probe.c_str()) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void StopNginx()
{
    // The test matters: after a failed fork the id is -1, and kill with -1 signals every process
    // it may reach.
    if (g_nginx > 0) {
        kill(g_nginx, SIGTERM);
        waitpid(g_nginx, nullptr, 0);
    }
    // Removed only after the wait, when the server no longer writes its logs there.
    std::filesystem::remove_all(g_dir);
}

void BigOurs(benchmark::State& state)
{
    std::vector<uint8_t> buffer(64 * 1024);
    for (auto _ : state)
        if (Get(Url("big"), buffer) != kBig)
            state.SkipWithError("short body");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBig));
}

void BigCurl(benchmark::State& state)
{
    const std::string command = "curl -s -o /dev/null " + Url("big");
    // Each pass includes starting a shell and the curl program.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBig));
}

void SmallOurs(benchmark::State& state)
{
    std::vector<uint8_t> buffer(4096);
    for (auto _ : state)
        for (int i = 0; i < kSmallCount; ++i)
            Get(Url("small"), buffer);
}

void SmallCurl(benchmark::State& state)
{
    const std::string config = g_dir + "/small.curl";
    {
        // The inner block closes the file, so its content is written out before curl reads it.
        // Each url has its own output line because curl applies one output to one transfer.
        std::ofstream out(config);
        for (int i = 0; i < kSmallCount; ++i)
            out << "url = \"" << Url("small") << "\"\noutput = \"/dev/null\"\n";
    }
    const std::string command = "curl -s -K " + config;
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
}

} // namespace

// Real time is needed because the work happens in other threads or processes, which this thread's
// CPU time would miss.
BENCHMARK(BigOurs)->Name("get 32 MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BigCurl)->Name("get 32 MiB/curl")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SmallOurs)->Name("1000 small gets/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SmallCurl)->Name("1000 small gets/curl")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    SetHttpLink(HttpLink { Post, nullptr });
    StartNginx();
    const int result = bench::RunWithRatios(argc, argv);
    HttpShutdown();
    StopNginx();
    return result;
}
