#include "app/commands/commands.h"
#include "update/news.h"

namespace valmorin {

CommandAnswer news_command() {
  auto items = fetch_news();
  if (!items) return fail(items.error());
  return news_answer(*items);
}

}  // namespace valmorin
