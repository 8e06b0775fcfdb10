// The imaging toolkit's region filters, colour gains and reference-frame
// comparison on a whole 720 x 576 frame, each against the same work written
// with OpenCV (single-threaded) where OpenCV has it: invert, grey scale,
// brightness, the thresholded area, the point map and colour gains (table
// look-ups), the temporal mean of noise removal, Sobel edges, and the luma
// difference sum. The two sides of a pair run in interleaved rounds. Prints,
// after the runs, "filter_ratio NAME R" per pair (toolkit frames per second
// over OpenCV's, the median of the rounds; above 0.5 is within 2x) and each
// side's frames per second. For the comparison and grey scale it also prints
// "imaging_compare_ratio R" and "imaging_greyscale_ratio R": the toolkit's
// time per frame over OpenCV's (at most 1.5 is within 1.5x). Built without
// OpenCV it measures the toolkit alone.

#include "imaging/basicframe.h"
#include "imaging/colorgains.h"
#include "imaging/noisehistory.h"
#include "imaging/regionfilters.h"

#include "interleavedrounds.h"
#include "summaryreporter.h"

#include <benchmark/benchmark.h>

#ifdef HALVORIX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int Width = 720;
constexpr int Height = 576;
constexpr int Rounds = 7;
constexpr int IterationsPerRun = 60;
const TFilterRegion WholeFrame{0, 0, Width, Height};

// A frame of varied colours, the same for every side.
std::vector<unsigned char> sourceFrame() {
    std::vector<unsigned char> bytes(std::size_t(Width) * Height * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>((i * 7 + i / 2160 * 13) % 251);
    return bytes;
}

using Work = std::function<void(unsigned char* frame)>;

// Runs the work on its own copy of the source frame, one frame per iteration.
InterleavedRounds::Side side(Work work) {
    return [work](benchmark::State& state) {
        std::vector<unsigned char> frame = sourceFrame();
        for (auto _ : state) {
            work(frame.data());
            benchmark::DoNotOptimize(frame.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations());
    };
}

struct Pair {
    std::string name;
    Work ours;
    Work opencv; // empty where OpenCV has no such operation
};

std::vector<Pair> pairs() {
    static const TGainTables gains = UpdatePixelTable(1.2f, 1.0f, 0.8f);
    static TPointMap pointMap = [] {
        TPointMap map;
        for (int i = 0; i < 256; ++i)
            map.Blue[i] = map.Green[i] = map.Red[i] = static_cast<unsigned char>(255 - i);
        return map;
    }();
    static TNoiseHistory noise;
    static TBasicFrame reference;
    const std::vector<unsigned char> source = sourceFrame();
    reference.LoadBasicFrame(source.data(), Width, Height);

    std::vector<Pair> list = {
        {"invert", [](unsigned char* f) { InvertRegion(f, Width, Height, WholeFrame); }, {}},
        {"greyscale", [](unsigned char* f) { GrayScaleRegion(f, Width, Height, WholeFrame); }, {}},
        {"brightness", [](unsigned char* f) { BrightnessRegion(f, Width, Height, WholeFrame, 30); }, {}},
        {"threshold_area",
         [](unsigned char* f) { CalAreaRegion(f, Width, Height, WholeFrame, 127, true, 255, 0, 0); },
         {}},
        {"point_map", [](unsigned char* f) { PointMapRegion(f, Width, Height, WholeFrame, pointMap); }, {}},
        {"colour_gains", [](unsigned char* f) { RunColorFilter(f, Width, Height, gains); }, {}},
        {"noise_mean", [](unsigned char* f) { noise.Run(f, Width, Height, WholeFrame, 5); }, {}},
        {"edges",
         [](unsigned char* f) { FindEdgeRegion(f, Width, Height, WholeFrame, 40000, 255, 255, 255, false); },
         {}},
        {"compare",
         [](unsigned char* f) { benchmark::DoNotOptimize(reference.CompareBasicFrame(f, Width, Height)); },
         {}},
        {"emboss", [](unsigned char* f) { EmbossRegion(f, Width, Height, WholeFrame); }, {}},
        {"red_channel", [](unsigned char* f) { RedChannelRegion(f, Width, Height, WholeFrame); }, {}},
        {"inverted_luma_red", [](unsigned char* f) { InRedRegion(f, Width, Height, WholeFrame, 127, true); }, {}},
    };
#ifdef HALVORIX_HAVE_OPENCV
    auto mat = [](unsigned char* f) { return cv::Mat(Height, Width, CV_8UC3, f); };
    static cv::Mat grey(Height, Width, CV_8UC1), mask(Height, Width, CV_8UC1), referenceGrey, difference;
    static cv::Mat lut(1, 256, CV_8UC3), gainLut(1, 256, CV_8UC3);
    static cv::Mat gx, gy, ax, ay, sum16;
    static std::vector<cv::Mat> snapshots;
    static int nextSlot = 0;
    for (int i = 0; i < 256; ++i) {
        lut.at<cv::Vec3b>(0, i) = {pointMap.Blue[i], pointMap.Green[i], pointMap.Red[i]};
        gainLut.at<cv::Vec3b>(0, i) = {gains.Blue[i], gains.Green[i], gains.Red[i]};
    }
    cv::cvtColor(cv::Mat(Height, Width, CV_8UC3, const_cast<unsigned char*>(source.data())), referenceGrey,
                 cv::COLOR_BGR2GRAY);
    const std::vector<Work> opencv = {
        [=](unsigned char* f) {
            cv::Mat m = mat(f);
            cv::bitwise_not(m, m);
        },
        [=](unsigned char* f) {
            cv::Mat m = mat(f);
            cv::cvtColor(m, grey, cv::COLOR_BGR2GRAY);
            cv::cvtColor(grey, m, cv::COLOR_GRAY2BGR);
        },
        [=](unsigned char* f) {
            cv::Mat m = mat(f);
            cv::add(m, cv::Scalar::all(30), m);
        },
        [=](unsigned char* f) {
            cv::Mat m = mat(f);
            cv::cvtColor(m, grey, cv::COLOR_BGR2GRAY);
            cv::threshold(grey, mask, 126, 255, cv::THRESH_BINARY_INV);
            m.setTo(cv::Scalar(0, 0, 255), mask);
            benchmark::DoNotOptimize(cv::countNonZero(mask));
        },
        [=](unsigned char* f) {
            cv::Mat m = mat(f);
            cv::LUT(m, lut, m);
        },
        [=](unsigned char* f) {
            cv::Mat m = mat(f);
            cv::LUT(m, gainLut, m);
        },
        [=](unsigned char* f) {
            cv::Mat m = mat(f);
            if (snapshots.empty())
                snapshots.assign(5, m.clone());
            m.copyTo(snapshots[std::size_t(nextSlot)]);
            nextSlot = (nextSlot + 1) % 5;
            snapshots[0].convertTo(sum16, CV_16UC3);
            for (std::size_t i = 1; i < snapshots.size(); ++i)
                cv::add(sum16, snapshots[i], sum16, cv::noArray(), CV_16UC3);
            sum16.convertTo(m, CV_8UC3, 1.0 / 5);
        },
        [=](unsigned char* f) {
            cv::Mat m = mat(f);
            cv::cvtColor(m, grey, cv::COLOR_BGR2GRAY);
            cv::Sobel(grey, gx, CV_16S, 1, 0);
            cv::Sobel(grey, gy, CV_16S, 0, 1);
            cv::convertScaleAbs(gx, ax);
            cv::convertScaleAbs(gy, ay);
            cv::add(ax, ay, mask);
            cv::threshold(mask, mask, 40, 255, cv::THRESH_BINARY);
            m.setTo(cv::Scalar::all(0));
            m.setTo(cv::Scalar::all(255), mask);
        },
        [=](unsigned char* f) {
            cv::cvtColor(mat(f), grey, cv::COLOR_BGR2GRAY);
            cv::absdiff(grey, referenceGrey, difference);
            benchmark::DoNotOptimize(cv::sum(difference)[0]);
        },
    };
    for (std::size_t i = 0; i < opencv.size(); ++i)
        list[i].opencv = opencv[i];
#endif
    return list;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
#ifdef HALVORIX_HAVE_OPENCV
    cv::setNumThreads(1);
#endif
    const std::vector<Pair> list = pairs();
    InterleavedRounds rounds(Rounds, IterationsPerRun);
    for (const Pair& pair : list) {
        rounds.add("toolkit_" + pair.name, side(pair.ours));
        if (pair.opencv)
            rounds.add("opencv_" + pair.name, side(pair.opencv));
    }
    rounds.registerRuns();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const Pair& pair : list) {
        const double ours = rounds.medianFramesPerSecond(reporter, "toolkit_" + pair.name);
        if (!pair.opencv) {
            std::printf("%s: toolkit %.1f frames per second\n", pair.name.c_str(), ours);
            continue;
        }
        const double theirs = rounds.medianFramesPerSecond(reporter, "opencv_" + pair.name);
        const double ratio = rounds.medianRatio(reporter, "toolkit_" + pair.name, "opencv_" + pair.name);
        std::printf("filter_ratio %s %.3f\n", pair.name.c_str(), ratio);
        if (pair.name == "compare" || pair.name == "greyscale")
            std::printf("imaging_%s_ratio %.3f\n", pair.name.c_str(), 1.0 / ratio);
        std::printf("%s: toolkit %.1f, OpenCV %.1f frames per second\n", pair.name.c_str(), ours, theirs);
    }
#ifndef HALVORIX_HAVE_OPENCV
    std::printf("built without OpenCV: no ratios (scripts/setup --bench installs it)\n");
#endif
    return 0;
}
