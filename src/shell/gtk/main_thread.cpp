#include "shell/gtk/main_thread.h"

#include <glib.h>

#include <memory>
#include <thread>

namespace valmorin::gtk {

namespace {

std::thread::id main_thread_id;

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_thread_id; }

void queue_on_main(std::function<void()> work) {
  // An idle source of the global default context is dispatched by the thread
  // that runs the loop; g_main_context_invoke could run it on the caller.
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, owned.release(), delete_work);
}

void run_on_main(std::function<void()> work) {
  if (on_main_thread()) {
    work();
  } else {
    queue_on_main(std::move(work));
  }
}

}  // namespace valmorin::gtk
