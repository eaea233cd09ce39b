/** @file
  The program run as a child process of its own and measured through the
  kernel's resource usage of that process: its CPU time, peak memory and
  output size, so that tests running several commands at the same time
  hold each one to its own bounds.
**/
#ifndef TOOLS_PLATFORMINFO_SIM_TEST_MEASURED_RUN_H_
#define TOOLS_PLATFORMINFO_SIM_TEST_MEASURED_RUN_H_

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace measured {

struct USAGE {
  bool    Exited      = false;
  int     Exit        = -1;
  double  CpuSeconds  = 0;
  long    PeakKib     = 0;
  size_t  OutputBytes = 0;
};

/**
  Starts Program with Arguments, its standard output to Out and its
  standard error to /dev/null.

  @return Its process id; -1 when it did not start.
**/
inline pid_t
StartProgram (
  const char                             *Program,
  const std::vector<std::string>         &Arguments,
  const std::filesystem::path            &Out
  )
{
  pid_t Child = ::fork ();
  if (Child == 0) {
    int File = ::open (Out.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int Null = ::open ("/dev/null", O_WRONLY);
    ::dup2 (File, 1);
    ::dup2 (Null, 2);
    std::vector<char *> Argv = { const_cast<char *>(Program) };
    for (const std::string &Argument : Arguments) {
      Argv.push_back (const_cast<char *>(Argument.c_str ()));
    }
    Argv.push_back (nullptr);
    ::execv (Program, Argv.data ());
    ::_exit (127);
  }
  return Child;
}

/** Waits for the program started as Child and takes its resource usage; its output went to Out. **/
inline USAGE
WaitMeasured (
  pid_t                        Child,
  const std::filesystem::path  &Out
  )
{
  USAGE         Usage;
  int           Status = 0;
  struct rusage Used{};
  if (Child < 0 || ::wait4 (Child, &Status, 0, &Used) != Child) {
    return Usage;
  }
  Usage.Exited     = WIFEXITED (Status);
  Usage.Exit       = WIFEXITED (Status) ? WEXITSTATUS (Status) : -1;
  Usage.CpuSeconds = static_cast<double>(Used.ru_utime.tv_sec + Used.ru_stime.tv_sec) +
                     static_cast<double>(Used.ru_utime.tv_usec + Used.ru_stime.tv_usec) / 1e6;
  Usage.PeakKib    = Used.ru_maxrss;
  std::error_code Code;
  Usage.OutputBytes = static_cast<size_t>(std::filesystem::file_size (Out, Code));
  return Usage;
}

} // namespace measured

#endif // TOOLS_PLATFORMINFO_SIM_TEST_MEASURED_RUN_H_
