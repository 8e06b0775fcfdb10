#pragma once

#include <QList>

#include <cstdint>
#include <memory>
#include <utility>

namespace platform::automation {

// Identifies one connection of a sink; 0 never names a connection.
using Cookie = std::uint32_t;

// The sinks connected to one outgoing interface, in the order they connected.
// A connection keeps its sink alive until it is disconnected. Sinks may connect
// or disconnect while the list is being walked: a sink disconnected during a
// walk is not called any more, one connected during it is called from the next
// walk on.
template <class Sink> class SinkList {
public:
    Cookie connect(std::shared_ptr<Sink> sink) {
        if (!sink)
            return 0;
        Cookie cookie = ++lastCookie_;
        if (cookie == 0)
            cookie = ++lastCookie_;
        entries_.append({cookie, std::move(sink)});
        return cookie;
    }

    bool disconnect(Cookie cookie) {
        return entries_.removeIf([cookie](const Entry& entry) { return entry.cookie == cookie; }) > 0;
    }

    qsizetype size() const { return entries_.size(); }

    // Calls `visit(sink)` for each sink connected when the walk began and still
    // connected when its turn comes; stops early when `visit` returns false.
    template <class Visit> void forEach(Visit&& visit) const {
        const QList<Entry> snapshot = entries_;
        for (const Entry& entry : snapshot) {
            if (!isConnected(entry.cookie))
                continue;
            if (!visit(*entry.sink))
                return;
        }
    }

private:
    struct Entry {
        Cookie cookie;
        std::shared_ptr<Sink> sink;
    };

    bool isConnected(Cookie cookie) const {
        for (const Entry& entry : entries_)
            if (entry.cookie == cookie)
                return true;
        return false;
    }

    QList<Entry> entries_;
    Cookie lastCookie_ = 0;
};

} // namespace platform::automation
