// A plain buffer written by a worker while the main thread copies it into a QByteArray, for the ThreadSanitizer run
// to report: the copy is a memcpy inside Qt Core, so a suppression of Qt Core's calls into the runtime would hide it.
#include <QByteArray>

#include <array>
#include <cstdio>
#include <thread>

namespace {

// Unguarded on purpose: the race is the point.
std::array<char, 4096> samples{};

} // namespace

int main() {
    std::thread worker([] {
        for (char& sample : samples) {
            sample = 'x';
        }
    });
    const QByteArray copy(samples.data(), static_cast<qsizetype>(samples.size()));
    worker.join();
    std::printf("copied %lld\n", static_cast<long long>(copy.size()));
    return 0;
}
