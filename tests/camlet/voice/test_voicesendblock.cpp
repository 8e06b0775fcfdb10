#include "camlet/voice/voicesendblock.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

TVoiceSendBlock::Block Filled(unsigned char value) {
    TVoiceSendBlock::Block block;
    block.fill(value);
    return block;
}

} // namespace

class TestVoiceSendBlock : public QObject {
    Q_OBJECT

private slots:
    void handsOnOnlyNewBlocks() {
        TVoiceSendBlock source;
        int32_t lastSent = source.Counter();
        TVoiceSendBlock::Block out{};
        QVERIFY(!source.TakeNewer(lastSent, out, 0ms));
        source.Publish(Filled(7).data());
        QVERIFY(source.TakeNewer(lastSent, out, 0ms));
        QCOMPARE(out, Filled(7));
        QCOMPARE(lastSent, 1);
        QVERIFY(!source.TakeNewer(lastSent, out, 0ms));
    }

    // The count starts again at 0 after its limit; the block that brings the wrap must still go out.
    void wrapOfTheCountStillSends() {
        TVoiceSendBlock source;
        source.Reset(TVoiceSendBlock::CounterLimit);
        int32_t lastSent = source.Counter();
        source.Publish(Filled(3).data());
        QCOMPARE(source.Counter(), 0);
        TVoiceSendBlock::Block out{};
        QVERIFY(source.TakeNewer(lastSent, out, 0ms));
        QCOMPARE(out, Filled(3));
        source.Publish(Filled(4).data());
        QVERIFY(source.TakeNewer(lastSent, out, 0ms));
        QCOMPARE(out, Filled(4));
    }

    // A writer publishing while a reader takes: every block read is whole, never half of one and half of another.
    void blocksCrossThreadsWhole() {
        TVoiceSendBlock source;
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int round = 0; round < 2000; ++round)
                source.Publish(Filled(static_cast<unsigned char>(round)).data());
            done = true;
        });
        int32_t lastSent = 0;
        TVoiceSendBlock::Block out{};
        int torn = 0;
        int taken = 0;
        for (;;) {
            // Read before taking, so that the last block is still taken once the writer is done.
            const bool finished = done;
            if (!source.TakeNewer(lastSent, out, 1ms)) {
                if (finished)
                    break;
                continue;
            }
            ++taken;
            if (std::any_of(out.begin(), out.end(), [&](unsigned char byte) { return byte != out[0]; }))
                ++torn;
        }
        writer.join();
        QVERIFY(taken > 0);
        QCOMPARE(torn, 0);
        QCOMPARE(lastSent, 2000);
    }
};

QTEST_GUILESS_MAIN(TestVoiceSendBlock)
#include "test_voicesendblock.moc"
