/*
 * Runs a callable on a pthread whose stack size is set through attributes, and joins the thread
 * before returning.
 */
#include "platform/thread_with_stack.h"

#include <pthread.h>

#include <cerrno>

#include "platform/os_error.h"

namespace valmorin::platform {

namespace {

// The argument is the caller's std::function. It outlives the thread because
// run_on_thread_with_stack joins before it returns.
void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

class ThreadAttributes {
 public:
  // ok_ records whether init succeeded, so the destructor destroys only attributes that exist. A
  // failed init is reported as ENOMEM.
  ThreadAttributes() { ok_ = pthread_attr_init(&attributes_) == 0; }
  ~ThreadAttributes() {
    if (ok_) pthread_attr_destroy(&attributes_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  bool ok() const { return ok_; }
  pthread_attr_t* get() { return &attributes_; }

 private:
  pthread_attr_t attributes_;
  bool ok_ = false;
};

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stack_size, const std::function<void()>& work) {
  ThreadAttributes attributes;
  if (!attributes.ok()) return fail(os_error_text(ENOMEM));
  if (int code = pthread_attr_setstacksize(attributes.get(), stack_size); code != 0) return fail(os_error_text(code));
  pthread_t thread;
  // The const_cast is only for pthread_create's void* parameter; run_work calls the function
  // through a const pointer.
  if (int code = pthread_create(&thread, attributes.get(), run_work, const_cast<std::function<void()>*>(&work));
      code != 0) {
    return fail(os_error_text(code));
  }
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace valmorin::platform
