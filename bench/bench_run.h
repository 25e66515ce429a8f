#pragma once

// Whole child processes for the benchmarks: wall time, their own peak memory, what they printed.

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace bench {

struct Run {
    double ms = 0;
    long peak_kib = 0;
    QByteArray out; // standard output, when asked for
};

// Runs args[0] with the rest as arguments; a failed run ends the benchmark. With `out_file` the
// child's standard output goes there and comes back in Run::out.
inline Run run(const QStringList& args, const QString& out_file = {}) {
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (auto& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray out_name = QFile::encodeName(out_file);
    if (!out_file.isEmpty())
        posix_spawn_file_actions_addopen(&actions, 1, out_name.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    Run r;
    r.ms = t.nsecsElapsed() / 1e6;
    r.peak_kib = use.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "run failed: %s\n", qPrintable(args.join(u' ')));
        std::exit(1);
    }
    if (!out_file.isEmpty()) {
        QFile f(out_file);
        if (f.open(QIODevice::ReadOnly))
            r.out = f.readAll();
    }
    return r;
}

// The load average over the last minute, as the figures note it.
inline double load_average() {
    double l[3] = {0, 0, 0};
    return getloadavg(l, 3) > 0 ? l[0] : -1;
}

template <class T> T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? T() : v[v.size() / 2];
}

} // namespace bench
