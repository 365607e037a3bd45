/*
 * Runs a program as a child with posix_spawn, its standard input opened on /dev/null and its
 * standard output and error sent through pipes, which are read together until both reach end of
 * file. It then waits for the child and turns its wait status into one number. The other functions
 * build the text of an error block by greedy word breaking at 70 columns with a seven-blank
 * indent. They also undo such breaks in printed output, so that texts can be compared wherever the
 * breaks fell.
 */
#include "tool/tests/run_varnel_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

// -1 marks an end that was never created, so this can be called after either pipe2 fails.
void CloseBoth(int fds[2]) {
    if (fds[0] >= 0) close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
}

}  // namespace

VarnelRun RunProgram(const std::string& binary, const std::vector<std::string>& args) {
    VarnelRun run{"", "", -1};
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    // O_CLOEXEC keeps these ends out of any other child; the copies that adddup2 puts on 1 and 2
    // do not carry the flag, so the child still writes to them.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        CloseBoth(outPipe);
        CloseBoth(errPipe);
        return run;
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The write ends must be closed in the parent, or read would never see end of file after the
    // child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }

    // Both pipes are drained together so that neither can fill up and stall the child.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        // A timeout of -1 waits with no limit; an interrupted poll is retried, and any other error
        // ends the reading.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Only pipes still open after a failed poll remain here.
    for (pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }

    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(waitStatus)) {
        run.status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        // A child killed by SIGKILL (9) gives 137; in any other case the status stays -1.
        run.status = 128 + WTERMSIG(waitStatus);
    }
    return run;
}

namespace {
// Greedy breaking at blanks: a line takes words while it stays within 70 columns; a word
// longer than that stands alone.
std::vector<std::string> BreakLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    // A blank at the very end yields one more, empty word; two blanks in a row keep an empty word,
    // and so two blanks, in the line.
    while (at <= text.size()) {
        std::size_t blank = text.find(' ', at);
        std::string word = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        // A line of 65 characters and a word of 5 give 65 + 1 + 5 = 71, so the word starts the
        // next line.
        if (!line.empty() && line.size() + 1 + word.size() > 70) {
            lines.push_back(line);
            line = word;
        } else {
            line += (line.empty() ? "" : " ") + word;
        }
        if (blank == std::string::npos) break;
        at = blank + 1;
    }
    lines.push_back(line);
    return lines;
}
}  // namespace

std::string ExpectedErrorBlock(const std::vector<std::string>& newestFirst) {
    std::string block = "\n\nERROR: ";
    bool first = true;
    for (const std::string& text : newestFirst) {
        for (const std::string& line : BreakLines(text)) {
            // Every line after the very first, including each later text's first line, follows a
            // line end and seven blanks, the width of "ERROR: ".
            block += (first ? "" : "\n       ") + line;
            first = false;
        }
    }
    return block + "\n\n";
}

std::string ErrorBlock(const std::string& text) {
    std::vector<std::string> texts;
    const std::string separator = "\n       ";
    for (std::size_t at = 0;;) {
        std::size_t next = text.find(separator, at);
        texts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + separator.size();
    }
    return ExpectedErrorBlock(texts);
}

std::string JoinWrappedLines(const std::string& printed) {
    std::string joined;
    joined.reserve(printed.size());
    for (std::size_t i = 0; i < printed.size(); ++i) {
        // "a\n       b" becomes "a b"; a line end that is last or followed by a non-blank is kept
        // as it is.
        if (printed[i] == '\n' && i + 1 < printed.size() && printed[i + 1] == ' ') {
            while (i + 1 < printed.size() && printed[i + 1] == ' ') ++i;
            joined += ' ';
        } else {
            joined += printed[i];
        }
    }
    return joined;
}
