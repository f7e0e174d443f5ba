// vorenta-server-load: many simulated devices against a running server, each on its own
// kept-alive connection: a pull, then a push every few seconds (and now and then a pull). Prints
// errors, latency percentiles, devices never served, and the server's resident memory and open
// descriptors over time, with a verdict on whether they stayed flat.
//
//   vorenta-server-load URL DEVICES SECONDS SERVER_PID [INTERVAL_MS]
//
// Each device registers its own account first (the server should hash cheaply for this run);
// the registration counts as a request, not in the latencies. Every device has an account of its
// own and pushes ever later stamps, so any answer but 200 is an error, a 409 included.
// Asio's awaitable.hpp uses std::exchange without including <utility> in Boost 1.74.
#include <utility>

#include <sys/resource.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kRequestTimeout = 10s;

struct Run {
  std::string host;
  std::string port;
  int devices = 0;
  SteadyClock::time_point end;
  std::chrono::milliseconds interval{3000};
  std::string document;  // the pushed document, a few kilobytes

  std::vector<double> latencies;  // ms, every answered pull and push
  std::vector<double> pushLatencies;
  long requests = 0;    // registrations, pulls and pushes
  long errors = 0;      // failed connections, time-outs, statuses other than 200
  long unanswered = 0;  // of the errors: no answer at all
  std::vector<long> servedPerDevice;
  int devicesPushed = 0;  // devices with at least one push stored
};

std::string makeDocument() {
  std::string habits;
  for (int i = 0; i < 8; ++i) {
    if (i) habits += ",";
    habits += R"({"id":"h)" + std::to_string(i) + R"(","name":"Привычка )" + std::to_string(i) +
              R"(","icon":"💧","color":"blue"})";
  }
  std::string entries;
  for (int day = 1; day <= 28; ++day) {
    if (day > 1) entries += ",";
    entries += R"("2026-01-)" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
               R"(":{"h0":{"value":1},"h1":{"value":1},"h2":{"value":2}})";
  }
  return R"({"version":1,"habits":[)" + habits + R"(],"entries":{)" + entries + "}}";
}

// One device: its own connection, kept alive; reconnects only after a failure.
class Device {
 public:
  Device(Run& run, int index) : run_(run), index_(index), random_(static_cast<unsigned>(index)) {}

  // Before the run: all devices at once would be a storm of registrations no real service
  // sees, and the first pulls would wait behind it.
  asio::awaitable<void> signUp() {
    // Arguments of a co_await are named, never temporaries: GCC 12 may destroy those twice.
    const std::string account = R"({"email":"load)" + std::to_string(index_) +
                                R"(@example.org","password":"correct horse battery"})";
    const std::string registerPath = "/api/auth/register";
    const auto registered = co_await exchange(http::verb::post, registerPath, account);
    ++run_.requests;
    if (registered.first != 200) {
      countError(registered.first);
      co_return;
    }
    const auto at = registered.second.find(R"("access":")");
    token_ = registered.second.substr(at + 10, registered.second.find('"', at + 10) - at - 10);
  }

  asio::awaitable<void> live() {
    if (token_.empty()) co_return;
    const std::string syncPath = "/api/sync";
    const std::string nothing;
    // Start at different moments, as devices waking up do.
    const long firstPause = std::uniform_int_distribution<long>(0, run_.interval.count())(random_);
    co_await pause(firstPause);
    co_await measured(http::verb::get, syncPath, nothing);
    for (long round = 1; SteadyClock::now() < run_.end; ++round) {
      auto jitter = std::uniform_int_distribution<long>(-run_.interval.count() / 3,
                                                        run_.interval.count() / 3);
      const long wait = run_.interval.count() + jitter(random_);
      co_await pause(wait);
      if (SteadyClock::now() >= run_.end) break;
      const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
      const std::string push =
          R"({"updatedAt":)" + std::to_string(stamp) + R"(,"data":)" + run_.document + "}";
      co_await measured(http::verb::put, syncPath, push);
      if (round % 5 == 0) co_await measured(http::verb::get, syncPath, nothing);
    }
  }

 private:
  asio::awaitable<void> pause(long milliseconds) {
    asio::steady_timer timer(co_await asio::this_coro::executor,
                             std::chrono::milliseconds(milliseconds));
    boost::system::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }

  asio::awaitable<void> measured(http::verb method, const std::string& target,
                                 const std::string& body) {
    const auto start = SteadyClock::now();
    const auto answer = co_await exchange(method, target, body);
    const int status = answer.first;
    ++run_.requests;
    if (status != 200) {
      countError(status);
      co_return;
    }
    const double took =
        std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    run_.latencies.push_back(took);

    ++run_.servedPerDevice[static_cast<std::size_t>(index_)];
    if (method == http::verb::put) {
      run_.pushLatencies.push_back(took);
      if (!pushed_) ++run_.devicesPushed;
      pushed_ = true;
    }
  }

  void countError(int status) {
    ++run_.errors;
    if (status == 0) ++run_.unanswered;
  }

  // Status 0 when the request failed or timed out; the connection is then dropped.
  asio::awaitable<std::pair<int, std::string>> exchange(http::verb method,
                                                        const std::string& target,
                                                        const std::string& body) {
    boost::system::error_code ec;
    if (!stream_) {
      stream_.emplace(co_await asio::this_coro::executor);
      tcp::resolver resolver(co_await asio::this_coro::executor);
      const auto found = co_await resolver.async_resolve(
          run_.host, run_.port, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return std::pair{0, std::string()};
      stream_->expires_after(kRequestTimeout);
      co_await stream_->async_connect(found, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        stream_.reset();
        co_return std::pair{0, std::string()};
      }
      stream_->socket().set_option(tcp::no_delay(true));
    }
    http::request<http::string_body> request{method, target, 11};
    request.set(http::field::host, run_.host);
    request.set(http::field::content_type, "application/json");
    if (!token_.empty()) request.set(http::field::authorization, "Bearer " + token_);
    request.body() = body;
    request.prepare_payload();
    stream_->expires_after(kRequestTimeout);
    co_await http::async_write(*stream_, request, asio::redirect_error(asio::use_awaitable, ec));
    http::response<http::string_body> response;
    if (!ec)
      co_await http::async_read(*stream_, buffer_, response,
                                asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      stream_.reset();
      buffer_.clear();
      co_return std::pair{0, std::string()};
    }
    co_return std::pair{response.result_int(), std::move(response.body())};
  }

  Run& run_;
  int index_;
  std::minstd_rand random_;
  std::string token_;
  bool pushed_ = false;
  std::optional<beast::tcp_stream> stream_;
  beast::flat_buffer buffer_;
};

long residentKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

long openDescriptors(int pid) {
  std::error_code error;
  const std::filesystem::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
  if (error) return -1;
  return std::distance(entries, std::filesystem::directory_iterator());
}

double percentile(std::vector<double>& values, double share) {
  if (values.empty()) return 0;
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
  return values[at];
}

struct Sample {
  long long second = 0;
  long residentKiB = 0;
  long descriptors = 0;
};

// Once a second while the run lasts; printed six times over it. `steady` is the first sample
// taken once every device has connected and stored a push, when the server holds all it should.
struct Samples {
  std::optional<Sample> steady;
  std::optional<Sample> last;
};

asio::awaitable<void> sample(Run& run, int pid, SteadyClock::time_point start, Samples& samples) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  const long long printEvery = std::max<long long>(
      1, std::chrono::duration_cast<std::chrono::seconds>(run.end - start).count() / 6);
  for (long long second = 0;; ++second) {
    const Sample now{second, residentKiB(pid), openDescriptors(pid)};
    if (!samples.steady && run.devicesPushed == run.devices) samples.steady = now;
    samples.last = now;
    if (second % printEvery == 0) {
      std::printf("  t=%4llds  server RSS %6.1f MiB  open descriptors %5ld  requests %ld\n", second,
                  static_cast<double>(now.residentKiB) / 1024.0, now.descriptors, run.requests);
      std::fflush(stdout);
    }
    timer.expires_at(start + std::chrono::seconds(second + 1));
    if (timer.expiry() >= run.end) break;
    co_await timer.async_wait(asio::use_awaitable);
  }
}

// Flat: resident memory grew by at most a tenth (and 2 MiB for small numbers), descriptors by
// at most one in a hundred devices (a device reconnecting after an error holds a new one).
void printSoakVerdict(const Run& run, const Samples& samples) {
  if (!samples.steady || !samples.last) {
    std::printf("soak: not judged, %d of %d devices stored a push\n", run.devicesPushed,
                run.devices);
    return;
  }
  const Sample& from = *samples.steady;
  const Sample& to = *samples.last;
  const double growth = from.residentKiB > 0
                            ? 100.0 * static_cast<double>(to.residentKiB - from.residentKiB) /
                                  static_cast<double>(from.residentKiB)
                            : 0;
  const bool memoryFlat = to.residentKiB <= from.residentKiB + from.residentKiB / 10 + 2048;
  const bool descriptorsFlat = to.descriptors - from.descriptors <= std::max(2, run.devices / 100);
  std::printf(
      "soak t=%llds..%llds (from every device connected and pushed): server RSS %.1f -> %.1f "
      "MiB (%+.1f %%), open descriptors %ld -> %ld (%+ld): %s\n",
      from.second, to.second, static_cast<double>(from.residentKiB) / 1024.0,
      static_cast<double>(to.residentKiB) / 1024.0, growth, from.descriptors, to.descriptors,
      to.descriptors - from.descriptors,
      memoryFlat && descriptorsFlat ? "flat"
      : memoryFlat                  ? "descriptors GROWING"
      : descriptorsFlat             ? "memory GROWING"
                                    : "memory and descriptors GROWING");
}

}  // namespace

int runLoad(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: vorenta-server-load URL DEVICES SECONDS SERVER_PID [INTERVAL_MS]\n";
    return 2;
  }
  const std::string url = argv[1];
  const auto colon = url.rfind(':');
  const auto slashes = url.find("//");
  if (colon == std::string::npos || slashes == std::string::npos) {
    std::cerr << "vorenta-server-load: expected http://HOST:PORT\n";
    return 2;
  }
  Run run;
  run.host = url.substr(slashes + 2, colon - slashes - 2);
  run.port = url.substr(colon + 1);
  run.devices = std::stoi(argv[2]);
  const auto seconds = std::chrono::seconds(std::stoi(argv[3]));
  const int pid = std::stoi(argv[4]);
  if (argc > 5) run.interval = std::chrono::milliseconds(std::stoi(argv[5]));
  run.document = makeDocument();
  run.servedPerDevice.assign(static_cast<std::size_t>(run.devices), 0);

  // One descriptor per device, and the same again on the server side if it runs here.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  asio::io_context io;
  std::vector<std::unique_ptr<Device>> devices;
  const auto signingUp = SteadyClock::now();
  for (int i = 0; i < run.devices; ++i) {
    devices.push_back(std::make_unique<Device>(run, i));
    asio::co_spawn(io, devices.back()->signUp(), asio::detached);
  }
  io.run();
  std::printf("  %d devices registered and connected in %.1f s (errors %ld)\n", run.devices,
              std::chrono::duration<double>(SteadyClock::now() - signingUp).count(), run.errors);

  io.restart();
  const auto start = SteadyClock::now();
  run.end = start + seconds;
  for (auto& device : devices) asio::co_spawn(io, device->live(), asio::detached);
  Samples samples;
  asio::co_spawn(io, sample(run, pid, start, samples), asio::detached);
  io.run();

  const auto starved = std::count(run.servedPerDevice.begin(), run.servedPerDevice.end(), 0);
  const double errorShare =
      run.requests ? 100.0 * static_cast<double>(run.errors) / static_cast<double>(run.requests)
                   : 100.0;
  const double p50 = percentile(run.latencies, 0.50);
  const double p95 = percentile(run.latencies, 0.95);
  const double p99 = percentile(run.latencies, 0.99);
  const double worst =
      run.latencies.empty() ? 0 : *std::max_element(run.latencies.begin(), run.latencies.end());
  std::printf(
      "devices %d, %llds: requests %ld, errors %ld (%.2f %%; %ld unanswered), devices never "
      "served %ld; latency p50 %.2f ms, p95 %.2f ms, p99 %.2f ms, max %.2f ms\n",
      run.devices, static_cast<long long>(seconds.count()), run.requests, run.errors, errorShare,
      run.unanswered, static_cast<long>(starved), p50, p95, p99, worst);
  std::printf("pushes alone: p50 %.2f ms, p95 %.2f ms, p99 %.2f ms\n",
              percentile(run.pushLatencies, 0.50), percentile(run.pushLatencies, 0.95),
              percentile(run.pushLatencies, 0.99));
  printSoakVerdict(run, samples);
  std::printf("goal: errors < 1 %% (%s), p95 < 300 ms (%s), no device starved (%s)\n",
              errorShare < 1 ? "met" : "MISSED", p95 < 300 ? "met" : "MISSED",
              starved == 0 ? "met" : "MISSED");
  return 0;
}

int main(int argc, char** argv) {
  try {
    return runLoad(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "vorenta-server-load: " << error.what() << "\n";
    return 1;
  }
}
