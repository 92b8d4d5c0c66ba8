// SPDX-License-Identifier: GPL-3.0-or-later
// sb_bench_peak FILE COMMAND [ARG...]: runs the command and writes its peak
// resident memory (kB) to FILE; exits with the command's status.
//
// A process started straight from sb_bench would report sb_bench's own peak
// at the least: Linux counts the memory of the process a new program
// replaces into the new one's peak, and sb_bench holds hundreds of
// megabytes of test pictures. Started from this small process instead, the
// command's own peak shows.
#define _GNU_SOURCE
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 125;
    const pid_t pid = fork();
    if (pid < 0)
        return 125;
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    FILE *out = fopen(argv[1], "w");
    if (out) {
        fprintf(out, "%ld\n", usage.ru_maxrss);
        fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
