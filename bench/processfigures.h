#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>

#include <csignal>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// What /proc tells of a process, and the plain ffmpeg decodes the benchmarks run beside the suite's programs.
namespace processfigures {

// CPU seconds the process has used so far (user and system).
inline std::optional<double> CpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray text = stat.readAll();
    // Fields after the command name, which may hold blanks, start after its closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return std::nullopt;
    }
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A process's memory: resident, proportional and private (clean and dirty) in MB, and how many shared libraries it
// has mapped.
struct Memory {
    double ResidentMb = 0;
    double ProportionalMb = 0;
    double PrivateMb = 0;
    int Libraries = 0;
};

inline std::optional<Memory> MemoryOf(qint64 pid) {
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly) || !maps.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    Memory memory;
    const auto megabytes = [](const QByteArray& line) {
        return line.mid(line.indexOf(':') + 1).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    };
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith("Rss:")) {
            memory.ResidentMb = megabytes(line);
        } else if (line.startsWith("Pss:")) {
            memory.ProportionalMb = megabytes(line);
        } else if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:")) {
            memory.PrivateMb += megabytes(line);
        }
    }
    QSet<QByteArray> libraries;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0 && (line.endsWith(".so") || line.contains(".so."))) {
            libraries.insert(line.mid(path));
        }
    }
    memory.Libraries = int(libraries.size());
    return memory;
}

// Starts `ffmpeg -re` decoding the file for the given seconds, one thread, each picture converted to BGRA as a
// display paints it: what any player must do with the stream. The child's id, or none when it could not start.
inline std::optional<pid_t> StartPacedBgraDecode(const QString& file, double seconds) {
    std::vector<std::string> words = {"ffmpeg",
                                      "-nostdin",
                                      "-loglevel",
                                      "error",
                                      "-filter_threads",
                                      "1",
                                      "-re",
                                      "-threads",
                                      "1",
                                      "-stream_loop",
                                      "-1",
                                      "-i",
                                      file.toStdString(),
                                      "-t",
                                      std::to_string(seconds),
                                      "-pix_fmt",
                                      "bgra",
                                      "-f",
                                      "null",
                                      "-"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    return child;
}

// Ends a decode this program started (it may have ended by itself) and reaps it.
inline void StopDecode(pid_t child) {
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
}

} // namespace processfigures
