/*
 * Checks V4l2Device without hardware by putting a scripted node behind the system calls it makes.
 * A test builds the node, opens the device on it, and then changes the node's fields or table to
 * provoke an answer or a failure. Frames pass from the node's own memory through mapping, queueing
 * and dequeueing into readFrame(), and counters in the node show whether buffers and descriptors
 * were given back. The node must outlive the device, which goes on calling it until it is
 * destroyed.
 */
#include "platform/capture/v4l2device.h"

#include <QTest>

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform::capture;
using namespace std::chrono_literals;

namespace {

// strncpy fills up with zeros but leaves the last byte alone here, so a name that fills the field
// is terminated only if the target was zeroed before.
void copyName(unsigned char* to, std::size_t size, const char* name) {
    std::strncpy(reinterpret_cast<char*>(to), name, size - 1);
}

// A V4L2 node played by a table of ioctl answers, one entry per request code, over memory of its own. Its
// descriptor is one end of a socket pair: a byte from the other end makes a frame ready, and closing the other
// end hangs the node up. A test replaces table entries to change what the node answers.
class ScriptedNode : public V4l2Calls {
public:
    using Answer = std::function<int(void*)>;

    // Keeps the answer to a range query next to the current value, so that reading and setting a
    // control use the same entry.
    struct Control {
        v4l2_queryctrl range;
        std::int32_t value;
    };

    // Most answers capture this and work on the node's members, so a node must stay where it was
    // built; a copy's table would still change the original.
    ScriptedNode() {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_pair);
        capability.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        copyName(capability.card, sizeof capability.card, "Scripted card");
        // The camera input has no standards and the tuner has two, so whether a standard is
        // accepted depends on the input chosen before.
        inputs = {input("Camera", V4L2_INPUT_TYPE_CAMERA, 0),
                  input("Television", V4L2_INPUT_TYPE_TUNER, V4L2_STD_PAL_B | V4L2_STD_NTSC_M)};
        controls[V4L2_CID_BRIGHTNESS] = {range(V4L2_CID_BRIGHTNESS, 0, 255, 1, 128, 0), 128};
        // A disabled control is still known to the node: range queries succeed and carry the flag,
        // and it is up to the device to hide it.
        controls[V4L2_CID_HUE] = {range(V4L2_CID_HUE, -180, 180, 1, 0, V4L2_CTRL_FLAG_DISABLED), 0};

        table[VIDIOC_G_FMT] = [this](void* argument) {
            auto* format = static_cast<v4l2_format*>(argument);
            format->fmt.pix = pix;
            return 0;
        };
        // Like a driver, the node answers with the nearest format it has instead of failing. The
        // caller must read the answer back to learn what it got.
        table[VIDIOC_S_FMT] = [this](void* argument) {
            auto* format = static_cast<v4l2_format*>(argument);
            // Sizes go to a multiple of 8 at most 640 x 480, rows padded to 16 bytes.
            pix.width = std::min(format->fmt.pix.width & ~7u, 640u);
            pix.height = std::min(format->fmt.pix.height & ~7u, 480u);
            // Adding 15 and clearing the low four bits rounds up to a multiple of 16: 104 pixels
            // take 312 bytes, 312 + 15 = 327, and the row becomes 320 bytes long.
            pix.bytesperline = (pix.width * 3 + 15) & ~15u;
            // With deliversBgr off the call still succeeds but names another pixel format, so a
            // caller that looked at the return value alone would take YUYV data for BGR.
            pix.pixelformat = deliversBgr ? format->fmt.pix.pixelformat : V4L2_PIX_FMT_YUYV;
            format->fmt.pix = pix;
            return 0;
        };
        table[VIDIOC_G_PARM] = [this](void* argument) {
            static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe = interval;
            return 0;
        };
        table[VIDIOC_S_PARM] = [this](void* argument) {
            interval = static_cast<v4l2_streamparm*>(argument)->parm.capture.timeperframe;
            return 0;
        };
        table[VIDIOC_ENUM_FMT] = [](void* argument) {
            auto* description = static_cast<v4l2_fmtdesc*>(argument);
            static const std::pair<std::uint32_t, const char*> formats[] = {{V4L2_PIX_FMT_YUYV, "YUYV 4:2:2"},
                                                                            {V4L2_PIX_FMT_MJPEG, "Motion-JPEG"}};
            // V4L2 lists have no count. The caller asks for index 0, 1, 2 and so on until EINVAL
            // marks the end.
            if (description->index >= 2)
                return fail(EINVAL);
            description->pixelformat = formats[description->index].first;
            copyName(description->description, sizeof description->description, formats[description->index].second);
            return 0;
        };
        // YUYV: two discrete sizes with two rates each; Motion-JPEG: one stepwise range and a continuous rate.
        table[VIDIOC_ENUM_FRAMESIZES] = [](void* argument) {
            auto* size = static_cast<v4l2_frmsizeenum*>(argument);
            if (size->pixel_format == V4L2_PIX_FMT_YUYV && size->index < 2) {
                size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                size->discrete = size->index == 0 ? v4l2_frmsize_discrete{640, 480} : v4l2_frmsize_discrete{320, 240};
                return 0;
            }
            if (size->pixel_format == V4L2_PIX_FMT_MJPEG && size->index == 0) {
                size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                // The order is smallest width, largest width, width step, then the same three for
                // the height.
                size->stepwise = {160, 1280, 16, 120, 720, 8};
                return 0;
            }
            return fail(EINVAL);
        };
        table[VIDIOC_ENUM_FRAMEINTERVALS] = [](void* argument) {
            auto* rate = static_cast<v4l2_frmivalenum*>(argument);
            if (rate->pixel_format == V4L2_PIX_FMT_YUYV && rate->index < 2) {
                rate->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                // V4L2 gives the time between frames and not a rate, so 1/30 s is the faster of
                // the two. The size asked about is not looked at, and both sizes get the same
                // answer.
                rate->discrete = {1, rate->index == 0 ? 30u : 15u};
                return 0;
            }
            if (rate->pixel_format == V4L2_PIX_FMT_MJPEG && rate->index == 0) {
                rate->type = V4L2_FRMIVAL_TYPE_CONTINUOUS;
                // Shortest interval, longest interval and step, which makes 60 frames a second the
                // fastest and 5 the slowest.
                rate->stepwise = {{1, 60}, {1, 5}, {1, 1}};
                return 0;
            }
            return fail(EINVAL);
        };
        table[VIDIOC_ENUMINPUT] = [this](void* argument) {
            auto* asked = static_cast<v4l2_input*>(argument);
            if (asked->index >= inputs.size())
                return fail(EINVAL);
            // Saved before the copy below, since the stored entries all carry index 0 and would
            // overwrite the one asked for.
            const std::uint32_t index = asked->index;
            *asked = inputs[index];
            asked->index = index;
            return 0;
        };
        table[VIDIOC_G_INPUT] = [this](void* argument) {
            *static_cast<int*>(argument) = currentInput;
            return 0;
        };
        table[VIDIOC_S_INPUT] = [this](void* argument) {
            const int index = *static_cast<int*>(argument);
            if (index < 0 || std::size_t(index) >= inputs.size())
                return fail(EINVAL);
            currentInput = index;
            return 0;
        };
        table[VIDIOC_G_STD] = [this](void* argument) {
            *static_cast<v4l2_std_id*>(argument) = standard;
            return 0;
        };
        table[VIDIOC_S_STD] = [this](void* argument) {
            const v4l2_std_id asked = *static_cast<v4l2_std_id*>(argument);
            // The camera input has an empty set of standards, so this refuses every standard while
            // it is chosen.
            if (!(asked & inputs[std::size_t(currentInput)].std))
                return fail(EINVAL);
            standard = asked;
            // The standard sets the picture's height.
            pix.height = (asked & V4L2_STD_525_60) ? 480 : 576;
            return 0;
        };
        table[VIDIOC_QUERYCTRL] = [this](void* argument) {
            auto* query = static_cast<v4l2_queryctrl*>(argument);
            const auto found = controls.find(query->id);
            if (found == controls.end())
                return fail(EINVAL);
            *query = found->second.range;
            return 0;
        };
        table[VIDIOC_G_CTRL] = [this](void* argument) {
            auto* value = static_cast<v4l2_control*>(argument);
            const auto found = controls.find(value->id);
            if (found == controls.end())
                return fail(EINVAL);
            value->value = found->second.value;
            return 0;
        };
        table[VIDIOC_S_CTRL] = [this](void* argument) {
            auto* value = static_cast<v4l2_control*>(argument);
            const auto found = controls.find(value->id);
            if (found == controls.end())
                return fail(EINVAL);
            // Only the limits are checked, not the disabled flag, so a disabled control can be set
            // here. A value outside is refused with ERANGE and not moved to the nearest limit.
            const v4l2_queryctrl& limits = found->second.range;
            if (value->value < limits.minimum || value->value > limits.maximum)
                return fail(ERANGE);
            found->second.value = value->value;
            return 0;
        };
        table[VIDIOC_REQBUFS] = [this](void* argument) {
            auto* request = static_cast<v4l2_requestbuffers*>(argument);
            // The buffers take their size from the current format, so the format has to be settled
            // first. A count of 0 empties the list, which is how buffers are freed.
            memory.assign(request->count, std::vector<unsigned char>(std::size_t(pix.bytesperline) * pix.height));
            queued.assign(request->count, false);
            return 0;
        };
        table[VIDIOC_QUERYBUF] = [this](void* argument) {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            if (buffer->index >= memory.size())
                return fail(EINVAL);
            buffer->length = std::uint32_t(memory[buffer->index].size());
            // To the caller the offset is just a token to pass on to map(), so the buffer's index
            // serves.
            buffer->m.offset = buffer->index;
            return 0;
        };
        table[VIDIOC_QBUF] = [this](void* argument) {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            if (buffer->index >= memory.size())
                return fail(EINVAL);
            queued[buffer->index] = true;
            return 0;
        };
        table[VIDIOC_DQBUF] = [this](void* argument) {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            // Takes the lowest queued index, not the one queued longest. The socket is not
            // consulted: what is ready to be taken depends on the queue alone.
            for (std::uint32_t index = 0; index < queued.size(); ++index) {
                if (!queued[index])
                    continue;
                // The buffer now belongs to the caller and is not filled again until it is queued
                // again. With none queued the answer is EAGAIN, as from a non-blocking node.
                queued[index] = false;
                // The number is raised before use, so the first frame served has k = 1.
                fillFrame(memory[index], ++served);
                buffer->index = index;
                buffer->bytesused = bytesUsed ? bytesUsed : std::uint32_t(memory[index].size());
                buffer->flags = 0;
                return 0;
            }
            return fail(EAGAIN);
        };
        table[VIDIOC_STREAMON] = [this](void*) {
            streaming = true;
            return 0;
        };
        table[VIDIOC_STREAMOFF] = [this](void*) {
            streaming = false;
            return 0;
        };
    }

    // An end closed by hangUp() is marked -1 and skipped. Closing its old number again could hit a
    // descriptor opened since.
    ~ScriptedNode() override {
        for (int fd : m_pair)
            if (fd >= 0)
                ::close(fd);
    }

    // Fails the way a system call does, with the reason in errno and -1 returned. It is static so
    // that answers without a node can use it as well.
    static int fail(int error) {
        errno = error;
        return -1;
    }

    static v4l2_input input(const char* name, std::uint32_t type, v4l2_std_id standards) {
        v4l2_input entry{};
        copyName(entry.name, sizeof entry.name, name);
        entry.type = type;
        entry.std = standards;
        return entry;
    }

    static v4l2_queryctrl range(std::uint32_t id, int minimum, int maximum, int step, int defaultValue,
                                std::uint32_t flags) {
        v4l2_queryctrl query{};
        query.id = id;
        query.minimum = minimum;
        query.maximum = maximum;
        query.step = step;
        query.default_value = defaultValue;
        query.flags = flags;
        return query;
    }

    // Every byte of frame k of row r, column c is (k + r + c) & 255 in picture rows top-down, as drivers deliver.
    void fillFrame(std::vector<unsigned char>& bytes, int k) const {
        for (std::uint32_t row = 0; row < pix.height; ++row)
            for (std::uint32_t column = 0; column < pix.width * 3; ++column)
                bytes[row * pix.bytesperline + column] = static_cast<unsigned char>(k + int(row + column));
    }

    // Nothing in the node reads the byte back, so the descriptor stays readable: one call is
    // enough for a series of frames.
    void frameReady() { (void)!::write(m_pair[1], "f", 1); }
    // With its peer closed, the device's descriptor reports a hang-up when polled. A byte written
    // earlier can still be read, so both conditions then hold at once.
    void hangUp() {
        ::close(m_pair[1]);
        m_pair[1] = -1;
    }

    // Hands out a duplicate, so the device can close its descriptor while the node keeps its own
    // end for the destructor.
    int openNode(const QByteArray&) override { return opens ? ::dup(m_pair[0]) : fail(ENOENT); }
    bool isCharacterDevice(int) override { return characterDevice; }
    int queryCapability(int, v4l2_capability* answer) override {
        *answer = capability;
        return 0;
    }
    void closeNode(int fd) override { ::close(fd); }
    // Returning the descriptor means that it was accepted. From then on it must be given up
    // through release() and not closeNode(), and the releases counter tells the two apart.
    int take(int fd) override { return fd; }
    // A request without a table entry fails with ENOTTY, the usual answer of a driver that lacks
    // it. Erasing an entry therefore takes the feature away from the node.
    int ioctl(int, unsigned long code, void* argument) override {
        calls.push_back(code);
        const auto found = table.find(code);
        return found == table.end() ? fail(ENOTTY) : found->second(argument);
    }
    // Insists on an offset that came from the buffer query and on the exact length. No real
    // mapping is made: the pointer leads into the node's memory and dies when buffers are
    // requested anew.
    void* map(std::size_t length, int, std::int64_t offset) override {
        if (std::size_t(offset) >= memory.size() || length != memory[std::size_t(offset)].size())
            return MAP_FAILED;
        ++mapped;
        return memory[std::size_t(offset)].data();
    }
    // Only counts. A mapped value of 0 after a stop or a failed start means that as many buffers
    // were unmapped as were mapped.
    int unmap(void*, std::size_t) override {
        --mapped;
        return 0;
    }
    int release(int fd) override {
        ++releases;
        return ::close(fd);
    }

    std::map<unsigned long, Answer> table;
    std::vector<unsigned long> calls;
    bool opens = true;
    bool characterDevice = true;
    bool deliversBgr = true;
    v4l2_capability capability{};
    // Starts in YUYV at 2 bytes a pixel, 640 bytes for a row of 320, so a device that wants BGR
    // has to change the format while it opens.
    v4l2_pix_format pix{320, 240, V4L2_PIX_FMT_YUYV, V4L2_FIELD_NONE, 640, 320 * 240 * 2, 0, 0, 0, {0}, 0, 0};
    v4l2_fract interval{1, 25};
    std::vector<v4l2_input> inputs;
    int currentInput = 0;
    v4l2_std_id standard = 0;
    std::map<std::uint32_t, Control> controls;
    std::vector<std::vector<unsigned char>> memory;
    std::vector<bool> queued;
    std::uint32_t bytesUsed = 0; // 0: whole buffers
    bool streaming = false;
    // Counts the frames taken so far; the latest count is also the k in that frame's pixel
    // pattern.
    int served = 0;
    int mapped = 0;
    int releases = 0;

private:
    // Index 0 is the end the device gets a duplicate of, index 1 the end through which a test
    // signals.
    int m_pair[2] = {-1, -1};
};

// The path is only a label, since the node ignores the name it is asked to open. Callers declare
// the node before the device, so that the device is destroyed first.
std::unique_ptr<V4l2Device> openScripted(ScriptedNode& node, QString* error = nullptr) {
    return V4l2Device::open(QStringLiteral("/dev/video-scripted"), error, node);
}

} // namespace

// Each test sets up its own node, so changed answers and counters never reach another test.
class TestV4l2Device : public QObject {
    Q_OBJECT

private slots:
    void openAsksForBgrAtTheDevicesSize() {
        ScriptedNode node;
        auto device = openScripted(node);
        QVERIFY(device);
        QCOMPARE(device->name(), QStringLiteral("Scripted card"));
        // The node started out in YUYV at 320 x 240: opening changes the pixel format but keeps
        // the size.
        QCOMPARE(node.pix.pixelformat, std::uint32_t(V4L2_PIX_FMT_BGR24));
        QCOMPARE(device->format().width, 320);
        QCOMPARE(device->format().height, 240);
        QCOMPARE(device->format().frameTime, FrameTimeUnitsPerSecond / 25);
    }

    void openRefuses_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no node") << 0 << "cannot open";
        QTest::newRow("no character device") << 1 << "is no V4L2 device";
        QTest::newRow("no streaming") << 2 << "does not stream video captures";
        QTest::newRow("no format") << 3 << "gives no capture format";
        QTest::newRow("no BGR") << 4 << "cannot deliver 24-bit BGR frames";
    }
    void openRefuses() {
        QFETCH(int, fault);
        QFETCH(QString, reason);
        // The fault number picks the one step that fails: 0 the open, 1 the check for a character
        // device, 2 the capabilities, 3 reading the format, 4 asking for BGR. The rest of the node
        // stays as it is, so the message must name that very step.
        ScriptedNode node;
        node.opens = fault != 0;
        node.characterDevice = fault != 1;
        if (fault == 2)
            node.capability.capabilities = V4L2_CAP_VIDEO_CAPTURE;
        if (fault == 3)
            node.table.erase(VIDIOC_G_FMT);
        // Faults 0 and 1 end the opening before the descriptor is taken, so nothing is released;
        // 2, 3 and 4 come after that and must release it exactly once.
        node.deliversBgr = fault != 4;
        QString error;
        QVERIFY(!openScripted(node, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // A node libv4l2 took is given back to it, one that it did not take is closed plainly.
        QCOMPARE(node.releases, fault >= 2 ? 1 : 0);
    }

    void formatsListSizesAndRates() {
        ScriptedNode node;
        auto device = openScripted(node);
        QVERIFY(device);
        const std::vector<PixelFormatEntry> formats = device->formats();
        QCOMPARE(formats.size(), std::size_t(2));
        // The list shows what the node itself offers. BGR is not in it, although that is the
        // format the frames are read in.
        QCOMPARE(formats[0].fourcc, std::uint32_t(V4L2_PIX_FMT_YUYV));
        QCOMPARE(formats[0].description, QStringLiteral("YUYV 4:2:2"));
        QCOMPARE(formats[0].sizes.size(), std::size_t(2));
        QCOMPARE(formats[0].sizes[1].width, 320);
        QCOMPARE(formats[0].sizes[1].height, 240);
        QCOMPARE(formats[0].sizes[1].intervals, (std::vector<FrameInterval>{{1, 30}, {1, 15}}));
        // A stepwise range gives its two ends, a continuous rate its fastest and slowest.
        QCOMPARE(formats[1].sizes.size(), std::size_t(2));
        QCOMPARE(formats[1].sizes[0].width, 160);
        QCOMPARE(formats[1].sizes[1].height, 720);
        QCOMPARE(formats[1].sizes[1].intervals, (std::vector<FrameInterval>{{1, 60}, {1, 5}}));
    }

    void setFormat_data() {
        QTest::addColumn<QSize>("asked");
        // For a refused size this is the format from opening, 320 x 240, which has to stay in
        // force.
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QSize>("got");
        QTest::newRow("as asked") << QSize(640, 480) << true << QSize(640, 480);
        // Clearing the low three bits takes 333 down to 328 and 250 down to 248.
        QTest::newRow("rounded by the device") << QSize(333, 250) << true << QSize(328, 248);
        QTest::newRow("limited by the device") << QSize(1920, 1080) << true << QSize(640, 480);
        QTest::newRow("empty") << QSize(0, 240) << false << QSize(320, 240);
        QTest::newRow("beyond any source") << QSize(MaxPictureSide + 1, 240) << false << QSize(320, 240);
    }
    void setFormat() {
        QFETCH(QSize, asked);
        QFETCH(bool, taken);
        QFETCH(QSize, got);
        ScriptedNode node;
        auto device = openScripted(node);
        QVERIFY(device);
        // True means that a format was set, not that it is the one asked for, so callers have to
        // read format() afterwards.
        QCOMPARE(device->setFormat({asked.width(), asked.height(), FrameTimeUnitsPerSecond / 10}), taken);
        QCOMPARE(QSize(device->format().width, device->format().height), got);
        if (taken)
            QCOMPARE(node.interval.denominator, 10u);
    }

    void controls_data() {
        QTest::addColumn<std::uint32_t>("id");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("taken");
        QTest::newRow("in range") << std::uint32_t(V4L2_CID_BRIGHTNESS) << true << 200 << true;
        QTest::newRow("out of range") << std::uint32_t(V4L2_CID_BRIGHTNESS) << true << 300 << false;
        // Hidden from the range query but still settable, since the node checks limits only and 10
        // lies within -180 to 180.
        QTest::newRow("disabled") << std::uint32_t(V4L2_CID_HUE) << false << 10 << true;
        QTest::newRow("unknown") << std::uint32_t(V4L2_CID_GAMMA) << false << 1 << false;
    }
    void controls() {
        QFETCH(std::uint32_t, id);
        QFETCH(bool, listed);
        QFETCH(int, value);
        QFETCH(bool, taken);
        ScriptedNode node;
        auto device = openScripted(node);
        QVERIFY(device);
        const std::optional<ControlRange> range = device->controlRange(id);
        QCOMPARE(range.has_value(), listed);
        if (listed) {
            QCOMPARE(range->minimum, 0);
            QCOMPARE(range->maximum, 255);
            QCOMPARE(range->defaultValue, 128);
        }
        // Read before the attempt, because a refused value must leave the old one in place. For an
        // unknown control this is empty both before and after.
        const std::optional<std::int32_t> before = device->control(id);
        QCOMPARE(device->setControl(id, value), taken);
        QCOMPARE(device->control(id), taken ? std::optional<std::int32_t>(value) : before);
    }

    void inputsAndStandards() {
        ScriptedNode node;
        auto device = openScripted(node);
        QVERIFY(device);
        const std::vector<VideoInput> inputs = device->inputs();
        QCOMPARE(inputs.size(), std::size_t(2));
        QCOMPARE(inputs[1].name, QStringLiteral("Television"));
        QCOMPARE(inputs[1].type, std::uint32_t(V4L2_INPUT_TYPE_TUNER));
        // The current input is still the camera, which has no standards of its own, so the set
        // must have been gathered from the inputs as a whole.
        QCOMPARE(device->supportedStandards(), std::uint64_t(V4L2_STD_PAL_B | V4L2_STD_NTSC_M));
        QCOMPARE(device->currentInput(), std::optional<int>(0));
        QVERIFY(!device->setInput(-1));
        QVERIFY(!device->setInput(2));
        // The camera input takes no standard.
        QVERIFY(!device->setStandard(V4L2_STD_PAL_B));
        QVERIFY(device->setInput(1));
        QCOMPARE(device->currentInput(), std::optional<int>(1));
        // A standard is read back with the size it brings.
        QVERIFY(device->setStandard(V4L2_STD_NTSC_M));
        QCOMPARE(device->currentStandard(), std::optional<std::uint64_t>(V4L2_STD_NTSC_M));
        QCOMPARE(device->format().height, 480);
        // A device without inputs or standards says so instead of inventing them.
        node.table.erase(VIDIOC_ENUMINPUT);
        // Without their entries both requests fail with ENOTTY, and the device must turn that into
        // an empty answer although it gave inputs and a standard a moment ago.
        node.table.erase(VIDIOC_G_STD);
        QVERIFY(device->inputs().empty());
        QCOMPARE(device->supportedStandards(), std::uint64_t(0));
        QCOMPARE(device->currentStandard(), std::nullopt);
    }

    void streamDeliversBottomUpFramesWithoutTheRowPadding() {
        ScriptedNode node;
        auto device = openScripted(node);
        QVERIFY(device);
        QVERIFY(device->setFormat({104, 40, 0}));
        QCOMPARE(node.pix.bytesperline, 320u); // 312 bytes of pixels, padded
        QVERIFY(device->start(nullptr));
        QVERIFY(node.streaming);
        // One mapping for each of the four buffers. The check after the refused second start looks
        // for the same number, as a fresh request would have replaced the buffers in use.
        QCOMPARE(node.mapped, 4);
        // The format and the standard stay while streaming.
        QVERIFY(!device->setFormat({320, 240, 0}));
        QVERIFY(!device->setStandard(V4L2_STD_PAL_B));
        // A second start is refused and leaves the running stream its buffers.
        QString error;
        QVERIFY(!device->start(&error));
        QVERIFY2(error.contains(QStringLiteral("streams already")), qPrintable(error));
        QCOMPARE(node.mapped, 4);
        node.frameReady();
        // Six frames pass through four buffers, so the device must queue each buffer again after
        // reading it. If it did not, the node would have none left for the fifth read.
        for (int k = 1; k <= 6; ++k) {
            std::vector<unsigned char> bytes;
            QCOMPARE(device->readFrame(bytes, CaptureDevice::Clock::now() + 1s), CaptureDevice::ReadStatus::Frame);
            QCOMPARE(bytes.size(), std::size_t(104 * 40 * 3));
            // Buffer row 0 is the picture's bottom row (39); the padding is gone.
            QCOMPARE(int(bytes[0]), (k + 39) & 255);
            // The last byte of the bottom row: for k = 1 it is 1 + 39 + 311 = 351, which wraps to
            // 95.
            QCOMPARE(int(bytes[311]), (k + 39 + 311) & 255);
            // The next row up, 38, follows directly after 312 bytes. With the padding kept it
            // would begin at byte 320.
            QCOMPARE(int(bytes[312]), (k + 38) & 255);
        }
        device->stop();
        QVERIFY(!node.streaming);
        QCOMPARE(node.mapped, 0);
        // The node drops its buffers only when asked for 0 of them, so an empty list shows that
        // stop() freed them and did more than unmap them.
        QVERIFY(node.memory.empty());
    }

    void shortOrDamagedFramesComeWithoutBytes() {
        ScriptedNode node;
        auto device = openScripted(node);
        QVERIFY(device);
        QVERIFY(device->start(nullptr));
        node.frameReady();
        // 100 bytes are far from the 320 * 240 * 3 = 230400 of a whole frame.
        node.bytesUsed = 100;
        // Filled beforehand, so an empty vector afterwards shows that the read cleared it and did
        // not just leave it alone.
        std::vector<unsigned char> bytes(10, 1);
        QCOMPARE(device->readFrame(bytes, CaptureDevice::Clock::now() + 1s), CaptureDevice::ReadStatus::Frame);
        QVERIFY(bytes.empty());
        // Back to whole buffers: the short frame must not have ended the stream, and its buffer
        // must not be lost to it.
        node.bytesUsed = 0;
        QCOMPARE(device->readFrame(bytes, CaptureDevice::Clock::now() + 1s), CaptureDevice::ReadStatus::Frame);
        QCOMPARE(bytes.size(), std::size_t(320 * 240 * 3));
    }

    void waitsEndAtTheDeadlineOrTheStopRequest() {
        ScriptedNode node;
        auto device = openScripted(node);
        QVERIFY(device);
        QVERIFY(device->start(nullptr));
        std::vector<unsigned char> bytes;
        // No frame was made ready, so the descriptor never becomes readable and the deadline alone
        // ends the wait.
        QCOMPARE(device->readFrame(bytes, CaptureDevice::Clock::now() + 20ms), CaptureDevice::ReadStatus::TimedOut);
        // Made before the read starts, the request must still be seen by it; otherwise the read
        // would run for 10 s and time out.
        device->requestStop();
        QCOMPARE(device->readFrame(bytes, CaptureDevice::Clock::now() + 10s), CaptureDevice::ReadStatus::Stopped);
    }

    void startFailsCleanly_data() {
        QTest::addColumn<unsigned long>("failing");
        // The cast gives the value exactly the column's type, which Qt Test checks when a row is
        // filled and again when it is fetched.
        QTest::newRow("buffers refused") << (unsigned long)VIDIOC_REQBUFS;
        QTest::newRow("buffer not described") << (unsigned long)VIDIOC_QUERYBUF;
        QTest::newRow("buffer not queued") << (unsigned long)VIDIOC_QBUF;
        QTest::newRow("stream refused") << (unsigned long)VIDIOC_STREAMON;
    }
    void startFailsCleanly() {
        QFETCH(unsigned long, failing);
        ScriptedNode node;
        auto device = openScripted(node);
        QVERIFY(device);
        // Replaced after the opening, so that the opening succeeds and the failure falls into
        // start().
        node.table[failing] = [](void*) { return ScriptedNode::fail(EIO); };
        QString error;
        QVERIFY(!device->start(&error));
        QVERIFY2(error.startsWith(QStringLiteral("cannot stream from Scripted card")), qPrintable(error));
        // Whatever was mapped before the failing step has to be unmapped by start() itself, as the
        // caller gets no running stream to stop.
        QCOMPARE(node.mapped, 0);
        QVERIFY(!node.streaming);
    }

    void deviceLostMidStream_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("unplugged: no buffer to take") << 0;
        QTest::newRow("hung up") << 1;
        QTest::newRow("buffer not given back") << 2;
    }
    void deviceLostMidStream() {
        QFETCH(int, how);
        ScriptedNode node;
        auto device = openScripted(node);
        QVERIFY(device);
        QVERIFY(device->start(nullptr));
        // Called once for the whole test: the unread byte keeps the descriptor readable, so the
        // later failure cannot be mistaken for a missing frame.
        node.frameReady();
        std::vector<unsigned char> bytes;
        for (int k = 0; k < 3; ++k)
            QCOMPARE(device->readFrame(bytes, CaptureDevice::Clock::now() + 1s), CaptureDevice::ReadStatus::Frame);
        if (how == 0)
            node.table[VIDIOC_DQBUF] = [](void*) { return ScriptedNode::fail(ENODEV); };
        else if (how == 1)
            node.hangUp();
        else
            node.table[VIDIOC_QBUF] = [](void*) { return ScriptedNode::fail(ENODEV); };
        // After the hang-up the old byte is still readable and the node would still serve buffers,
        // so the loss has to be taken from the hang-up itself. In the last case a frame could be
        // taken, but a buffer that cannot be queued again counts as a loss too.
        QCOMPARE(device->readFrame(bytes, CaptureDevice::Clock::now() + 1s), CaptureDevice::ReadStatus::Lost);
        // Ending the stream of a lost device still gives every buffer back.
        device->stop();
        QCOMPARE(node.mapped, 0);
        // Destroying the device gives the descriptor back exactly once, also after a loss and a
        // stop.
        device.reset();
        QCOMPARE(node.releases, 1);
    }
};

QTEST_GUILESS_MAIN(TestV4l2Device)
#include "test_v4l2device.moc"
