/*
 * Fetches the news from the update base address and answers the list, or the fetch's error text.
 */
#include "app/commands/commands.h"
#include "update/news.h"

namespace valmorin {

CommandAnswer news_command(const ManagedState& state) {
  auto items = fetch_news(state.config->update_base_url);
  if (!items) return fail(items.error());
  return news_answer(*items);
}

}  // namespace valmorin
