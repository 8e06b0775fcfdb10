// The measuring panel's whole per-frame pass at 720 x 576: a device that
// delivers frames as fast as they are taken feeds the panel, whose frame
// thread averages three frames, applies colour gains, counts particles
// (filter 12) over the whole frame, counts changed pixels against the
// previous frame and publishes the frame for painting. Measured as frames per
// second of the frame thread, against the same pipeline written with OpenCV
// on one thread (running mean, LUT, Otsu threshold, connected components with
// their sizes, histogram, absolute difference, the flip into a top-down
// picture) where OpenCV is installed. Prints "pass_ratio R" (the panel's
// frames per second over OpenCV's, the median of the rounds; above 0.5 is
// within 2x), each side's frames per second, and "idle_cpu_percent P": the
// process's CPU time while the panel runs on a source that delivers nothing,
// over the wall time, in percent of one core.

#include "imaging/dsvideo/tdsvideo.h"

#include "interleavedrounds.h"
#include "summaryreporter.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#ifdef HALVORIX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

using namespace platform::capture;

namespace {

constexpr int Width = 720;
constexpr int Height = 576;
constexpr int Rounds = 5;
constexpr int IterationsPerRun = 60;

// Dark particles on a bright ramp; the second frame moves them by a few pixels, so frames differ.
std::vector<unsigned char> frameWithParticles(int shift) {
    std::vector<unsigned char> bytes(std::size_t(Width) * Height * 3);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const bool particle = ((x + shift) / 12) % 4 == 0 && (y / 12) % 3 == 0;
            unsigned char* pixel = &bytes[(std::size_t(y) * Width + std::size_t(x)) * 3];
            const auto level = static_cast<unsigned char>(particle ? 30 + (x + y) % 20 : 160 + (x + 2 * y) % 90);
            pixel[0] = level;
            pixel[1] = static_cast<unsigned char>(level - 10);
            pixel[2] = static_cast<unsigned char>(level + 5);
        }
    return bytes;
}

// Hands out its two frames in turn, at once; with idle set it delivers nothing and only waits.
class FloodDevice : public CaptureDevice {
public:
    explicit FloodDevice(bool idle) : m_idle(idle), m_frames{frameWithParticles(0), frameWithParticles(4)} {}
    QString name() const override { return QStringLiteral("flood"); }
    std::vector<PixelFormatEntry> formats() const override { return {}; }
    bool setFormat(const CaptureFormat&) override { return true; }
    CaptureFormat format() const override { return {Width, Height, 400000}; }
    bool start(QString*) override {
        m_stop = false;
        return true;
    }
    ReadStatus readFrame(std::vector<unsigned char>& bytes, Clock::time_point deadline) override {
        if (m_idle) {
            std::unique_lock lock(m_guard);
            m_wake.wait_until(lock, deadline, [this] { return m_stop; });
            return m_stop ? ReadStatus::Stopped : ReadStatus::TimedOut;
        }
        bytes = m_frames[m_next];
        m_next ^= 1;
        return ReadStatus::Frame;
    }
    void requestStop() override {
        std::lock_guard lock(m_guard);
        m_stop = true;
        m_wake.notify_all();
    }
    void stop() override {}

private:
    const bool m_idle;
    const std::vector<unsigned char> m_frames[2];
    std::size_t m_next = 0;
    std::mutex m_guard;
    std::condition_variable m_wake;
    bool m_stop = false;
};

// Frames per second by the wall clock: the panel's work runs on its own threads, not on the one timing it.
class WallRate {
public:
    WallRate() : m_start(std::chrono::steady_clock::now()) {}
    void report(benchmark::State& state) const {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        state.counters["items_per_second"] = benchmark::Counter(double(state.iterations()) / seconds);
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

// Passes of the panel's frame thread, counted where it is about to paint.
struct Passes {
    std::mutex guard;
    std::condition_variable passed;
    long long count = 0;

    void attach(TDSVideo& panel) {
        panel.OnBeforePaint.set([this](TDSVideo*, unsigned char*, int, int) {
            std::lock_guard lock(guard);
            ++count;
            passed.notify_all();
        });
    }
    bool waitAfter(long long seen) {
        std::unique_lock lock(guard);
        return passed.wait_for(lock, std::chrono::seconds(10), [&] { return count > seen; });
    }
};

void setUpPanel(TDSVideo& panel) {
    panel.SetF_RN_Level(3);
    panel.SetF_RN_On(true);
    panel.SetF_ColorFilter_Ra(1.2f);
    panel.SetFBasicFrame_Mode(TDSVideo::BFM_B);
    panel.BasicFrame_Start(1);
    TVtROI::Edges box = panel.Region().Box();
    box.right = Width;
    box.bottom = Height;
    panel.Region().SetBox(box);
    panel.SetF_MTFID(12);
    panel.SetF_FilterEnabled(true);
}

void panelSide(benchmark::State& state) {
    Passes passes;
    TDSVideo panel;
    passes.attach(panel);
    if (!panel.InitDS(std::make_unique<FloodDevice>(false)) || !passes.waitAfter(0)) {
        state.SkipWithError("the panel does not run");
        return;
    }
    setUpPanel(panel);
    passes.waitAfter(passes.count + 1);
    long long seen = 0;
    {
        std::lock_guard lock(passes.guard);
        seen = passes.count;
    }
    const WallRate rate;
    for (auto _ : state) {
        if (!passes.waitAfter(seen)) {
            state.SkipWithError("the frame thread stopped");
            break;
        }
        ++seen;
    }
    rate.report(state);
    benchmark::DoNotOptimize(panel.Filter_Object1Count());
    panel.FreeDS();
}

#ifdef HALVORIX_HAVE_OPENCV
void opencvSide(benchmark::State& state) {
    const std::vector<unsigned char> frames[2] = {frameWithParticles(0), frameWithParticles(4)};
    std::vector<cv::Mat> history;
    cv::Mat sum16, frame, grey, mask, labels, stats, centroids, hist, previousGrey, difference, shown;
    cv::Mat gains(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i)
        gains.at<cv::Vec3b>(0, i) = {static_cast<uchar>(i), static_cast<uchar>(i),
                                     cv::saturate_cast<uchar>(std::floor(1.2f * float(i)))};
    std::size_t next = 0;
    int slot = 0;
    const WallRate rate;
    for (auto _ : state) {
        // The capture's copy of the sample, then the running mean of three.
        cv::Mat sample = cv::Mat(Height, Width, CV_8UC3, const_cast<unsigned char*>(frames[next].data())).clone();
        next ^= 1;
        if (history.empty())
            history.assign(3, sample.clone());
        sample.copyTo(history[std::size_t(slot)]);
        slot = (slot + 1) % 3;
        history[0].convertTo(sum16, CV_16UC3);
        cv::add(sum16, history[1], sum16, cv::noArray(), CV_16UC3);
        cv::add(sum16, history[2], sum16, cv::noArray(), CV_16UC3);
        sum16.convertTo(frame, CV_8UC3, 1.0 / 3);
        cv::LUT(frame, gains, frame);
        // Particles: grey, Otsu, 4-connected components with their sizes, marks painted.
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
        const int histSize = 256;
        const float range[] = {0, 256};
        const float* ranges[] = {range};
        cv::calcHist(&grey, 1, nullptr, cv::Mat(), hist, 1, &histSize, ranges);
        cv::threshold(grey, mask, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
        const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 4);
        int particles = 0;
        for (int i = 1; i < count; ++i)
            particles += stats.at<int>(i, cv::CC_STAT_AREA) >= 10;
        frame.setTo(cv::Scalar(0, 0, 255), mask);
        benchmark::DoNotOptimize(particles);
        // Changed pixels against the previous frame.
        if (!previousGrey.empty()) {
            cv::absdiff(grey, previousGrey, difference);
            benchmark::DoNotOptimize(cv::countNonZero(difference));
        }
        grey.copyTo(previousGrey);
        // The painted copy, top-down.
        cv::flip(frame, shown, 0);
        benchmark::DoNotOptimize(shown.data);
    }
    rate.report(state);
}
#endif

double idleCpuPercent() {
    TDSVideo panel;
    if (!panel.InitDS(std::make_unique<FloodDevice>(true)))
        return -1;
    auto cpu = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    const double cpuBefore = cpu();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpuSeconds = cpu() - cpuBefore;
    const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    panel.FreeDS();
    return 100.0 * cpuSeconds / wallSeconds;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
#ifdef HALVORIX_HAVE_OPENCV
    cv::setNumThreads(1);
#endif
    InterleavedRounds rounds(Rounds, IterationsPerRun);
    rounds.add("panel_pass", panelSide);
#ifdef HALVORIX_HAVE_OPENCV
    rounds.add("opencv_pass", opencvSide);
#endif
    rounds.registerRuns();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("panel_pass_fps %.1f\n", rounds.medianFramesPerSecond(reporter, "panel_pass"));
#ifdef HALVORIX_HAVE_OPENCV
    std::printf("opencv_pass_fps %.1f\n", rounds.medianFramesPerSecond(reporter, "opencv_pass"));
    std::printf("pass_ratio %.3f\n", rounds.medianRatio(reporter, "panel_pass", "opencv_pass"));
#endif
    std::printf("idle_cpu_percent %.2f\n", idleCpuPercent());
    return 0;
}
