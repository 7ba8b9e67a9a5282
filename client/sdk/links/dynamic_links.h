#pragma once
// The dynamic-link client: short links made by the link service of the game's
// backends (`tarvolo serve`, path "/l/"), and the event of a link that opened
// the application. Task continuations and the event run on the main thread.
//
//   DynamicLinkComponents c{"http://127.0.0.1:8787/l",
//   "http://127.0.0.1:8787/l/mVFa/?invitedby=x"};
//   DynamicLinks::defaultInstance().getShortLinkAsync(c, {}).then(...);
//   DynamicLinks::defaultInstance().DynamicLinkReceived.addListener(...);
#include <memory>
#include <string>

#include "engine/core/task.h"
#include "engine/ui/event.h"

namespace sdk::detail {
class Worker;
}

namespace sdk::links {

struct AndroidParameters {
    std::string packageName;
};
struct IOSParameters {
    std::string bundleId;
};
struct DynamicLinkComponents {
    std::string domainUriPrefix;  // the link service's address, e.g. "https://example.org/l"
    std::string link;             // the long link
    AndroidParameters androidParameters;
    IOSParameters iOSParameters;
};
enum class PathLength { Short, Unguessable };
struct DynamicLinkOptions {
    // The service makes every path unguessable (long and random) whatever is asked here.
    PathLength pathLength = PathLength::Unguessable;
};
struct ShortDynamicLink {
    std::string url;
};
struct ReceivedDynamicLink {
    std::string url;  // as it arrived
};

class DynamicLinks {
  public:
    static DynamicLinks& defaultInstance();
    DynamicLinks();
    ~DynamicLinks();

    // Asks the service for a short link; faults with the service's message, or when nobody is
    // signed in or the service cannot be reached.
    engine::Task<ShortDynamicLink> getShortLinkAsync(const DynamicLinkComponents& components,
                                                     const DynamicLinkOptions& options);

    // A link opened the application. Listeners added later still get the links that came
    // before the first listener (the one that launched the application).
    class ReceivedEvent {
      public:
        int addListener(std::function<void(const ReceivedDynamicLink&)> fn);
        void removeListener(int id);

      private:
        friend class DynamicLinks;
        engine::Event<const ReceivedDynamicLink&> event_;
    };
    ReceivedEvent DynamicLinkReceived;

  private:
    std::unique_ptr<detail::Worker> worker_;
};

}  // namespace sdk::links
