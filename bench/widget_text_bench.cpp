// The main thread's time to show a message box or a menu of the page's texts,
// in the forms that cost GTK the most to lay out, at and around the bounds
// the shell allows; beside it, the same box with a one-word text. Prints the
// main thread's CPU time (steady on a loaded machine) and the elapsed time
// from the call to the first frame drawn. Run as
//   scripts/isolated_display.sh build/bench/widget_text_bench
#include <gtk/gtk.h>

#include <time.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "shell/menu_hold.h"
#include "shell/shown_texts.h"

namespace {

double now_ms(clockid_t clock) {
  timespec at{};
  clock_gettime(clock, &at);
  return static_cast<double>(at.tv_sec) * 1e3 + static_cast<double>(at.tv_nsec) / 1e6;
}

std::string repeated(const std::string& unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

struct Form {
  const char* name;
  std::function<std::string(std::size_t)> make;
};

const std::vector<Form> FORMS = {
    {"one line", [](std::size_t n) { return repeated("W", n); }},
    {"short lines", [](std::size_t n) { return repeated("W\n", n / 2); }},
    {"words", [](std::size_t n) { return repeated("Wi ", n / 3); }},
    {"wide", [](std::size_t n) { return repeated("\xF0\x92\x90\xA6", n); }},
    {"ideographs", [](std::size_t n) { return repeated("\xE9\xAC\xB1", n); }},
    {"marks", [](std::size_t n) {
       std::string text = "a";  // a string built by operator+ here trips GCC 12's -Wrestrict at -O2
       text += repeated("\xCC\x81", n - 1);
       return text;
     }},
    {"joined script", [](std::size_t n) { return repeated("\xD9\x84\xD8\xA7", n / 2); }},
};

// Runs the main loop until `widget` has drawn once.
void until_drawn(GtkWidget* widget) {
  bool drawn = false;
  const gulong handler = g_signal_connect_after(widget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) {
                                                   *static_cast<bool*>(data) = true;
                                                   return FALSE;
                                                 }),
                                                &drawn);
  const double start = now_ms(CLOCK_MONOTONIC);
  while (!drawn && now_ms(CLOCK_MONOTONIC) - start < 120000) gtk_main_iteration_do(FALSE);
  g_signal_handler_disconnect(widget, handler);
}

struct Cost {
  double cpu_ms;
  double elapsed_ms;
};

Cost timed(const std::function<GtkWidget*()>& show) {
  const double cpu = now_ms(CLOCK_THREAD_CPUTIME_ID);
  const double wall = now_ms(CLOCK_MONOTONIC);
  GtkWidget* shown = show();
  until_drawn(shown);
  const Cost cost{now_ms(CLOCK_THREAD_CPUTIME_ID) - cpu, now_ms(CLOCK_MONOTONIC) - wall};
  gtk_widget_destroy(shown);
  while (gtk_events_pending()) gtk_main_iteration();
  return cost;
}

// As the shell shows the page's message boxes.
GtkWidget* message_box(GtkWindow* parent, const std::string& message, const std::string& title) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK_CANCEL, "%s",
                                             message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_widget_show(dialog);
  return dialog;
}

// As the shell pops a page's menu up: `count` items of `text`.
GtkWidget* menu_of(GtkWidget* parent, const std::string& text, std::size_t count) {
  GtkWidget* menu = gtk_menu_new();
  for (std::size_t i = 0; i < count; ++i) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label(text.c_str()));
  }
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), parent, nullptr);
  GdkRectangle at{10, 10, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(parent), &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  return gtk_widget_get_toplevel(menu);
}

void print(const char* what, const char* form, std::size_t size, Cost cost) {
  std::printf("%-9s %-14s %7zu  cpu %8.1f ms  elapsed %8.1f ms\n", what, form, size, cost.cpu_ms, cost.elapsed_ms);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_widget_show(window);
  until_drawn(window);
  timed([&] { return message_box(GTK_WINDOW(window), "warm", "warm"); });

  using valmorin::ShownTextKind;
  const std::size_t message = valmorin::max_shown_characters(ShownTextKind::message);
  const std::size_t label = valmorin::max_shown_characters(ShownTextKind::label);
  print("message", "one word", 1, timed([&] { return message_box(GTK_WINDOW(window), "Valmorin", "Valmorin"); }));
  for (std::size_t size : {message / 2, message, message * 2}) {
    for (const Form& form : FORMS) {
      const std::string text = form.make(size);
      print("message", form.name, size, timed([&] { return message_box(GTK_WINDOW(window), text, "Valmorin"); }));
    }
  }
  for (std::size_t size : {label, label * 16}) {
    for (const Form& form : FORMS) {
      const std::string text = form.make(size);
      print("title", form.name, size, timed([&] { return message_box(GTK_WINDOW(window), "Valmorin", text); }));
    }
  }
  for (std::size_t items : {valmorin::MAX_SHOWN_MENU_ITEMS, valmorin::MAX_SHOWN_MENU_ITEMS * 2}) {
    for (std::size_t size : {std::size_t{1}, label / 2, label}) {
      for (const Form& form : FORMS) {
        const std::string text = form.make(size);
        const std::string what = "menu " + std::to_string(items);
        print(what.c_str(), form.name, size, timed([&] { return menu_of(window, text, items); }));
      }
    }
  }
  return 0;
}
