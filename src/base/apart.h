// Work done beside the caller: in a process of its own where the system
// has them, so that the caller goes on meanwhile; its result is the bytes
// it writes, which the caller then reads where the process left them (no
// copy through a pipe: a result may run to megabytes). Where no process
// can be started (Windows, the browser, or a system that refuses one now)
// or none is wanted, the work is done in the caller, at once, when it is
// started, and the same bytes are handed back.
//
// A process shares nothing with its caller after it has started: the work
// sees the caller's memory as it was at the start, and what it changes
// stays its own. Only what it writes into its result comes back, and only
// one word, yes or no, goes to it after the start (tell).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace rzl {

class Apart {
 public:
  // Where the work writes its result, a piece at a time.
  class Result {
   public:
    virtual void add(std::string_view bytes) = 0;
    // Waits for the one word the caller may send (Apart::tell) and gives
    // it: true when the caller said yes, and whenever it cannot say (the
    // work runs in the caller, or the caller finished or ended first).
    virtual bool told() { return true; }

   protected:
    ~Result() = default;
  };
  using Work = std::function<void(Result& result)>;

  Apart() = default;
  ~Apart();  // a process not finished is ended and waited for
  Apart(const Apart&) = delete;
  Apart& operator=(const Apart&) = delete;

  // Starts `work`: in a process of its own when `separately` and the
  // system can start one, else here and now. At most once per Apart.
  void start(const Work& work, bool separately);
  // Tells the work in a process of its own yes or no (Result::told), once;
  // nothing for work done in the caller, which took true.
  void tell(bool yes);
  // Whether the work runs in a process of its own.
  bool separate() const { return pid_ > 0; }
  // Waits for the work to end: true with its result, which stays readable
  // as long as this Apart lives; false, with the reason in words, when its
  // process died, was killed or failed, or its result is not all there.
  // Never true for a result that is not the whole of what the work wrote.
  bool finish(std::string_view& result, std::string& reason);

 private:
  bool started_ = false;
  bool finished_ = false;
  long pid_ = -1;          // of the process, when separate
  int file_ = -1;          // the process writes its result into this file
  int say_ = -1;           // where tell writes to the process
  const char* map_ = nullptr;  // where the result is read
  std::size_t mapped_ = 0;
  std::string result_;     // the work's result, when done here
};

// The system's part (base/apart_*.cpp). sy_start_apart starts `work` in a
// new process that writes its result into the file `file` and hears the
// caller's word from `say`; false when the system has no processes or cannot
// start one now. sy_tell_apart sends the word, once, and closes `say` (-1
// then); so does sy_close_apart, without a word. sy_finish_apart waits
// for the process and maps its result (`map`, `mapped` bytes, the result
// itself the first `length`). sy_stop_apart ends a process unwaited for;
// sy_unmap_apart releases what sy_finish_apart mapped.
bool sy_start_apart(const Apart::Work& work, long& pid, int& file, int& say);
void sy_tell_apart(int& say, bool yes);
void sy_close_apart(int& say);
bool sy_finish_apart(long pid, int file, const char*& map, std::size_t& mapped, std::size_t& length,
                     std::string& reason);
void sy_stop_apart(long pid, int file);
void sy_unmap_apart(const char* map, std::size_t mapped, int file);

}  // namespace rzl
