/*
 * Implements the Accessibility service over libatspi, with every libatspi call made on a dedicated
 * AtspiThread through call and a deadline. An element handle carries a Node, which holds or lazily
 * fetches its object, and a Walk shared by everything reached from one application element; the
 * walk's deadline and spent flag bound how long one request may keep calling into a slow
 * application. applicationElement finds an application by process id, attribute reads texts in
 * batches and lists children lazily as Siblings, and perform and setValue press, raise or write.
 * libatspi is started on the thread the first time applicationElement, applications or runOnThread
 * needs it. Nodes and sibling lists are freed by posting their deletion to the thread.
 */
#include "platform/linux/atspi/AtspiAccessibility.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>

#include "base/Log.hpp"
#include "base/Text.hpp"
#include "platform/linux/GLibPointers.hpp"
#include "platform/linux/atspi/AtspiRoles.hpp"
#include "platform/linux/atspi/AtspiThread.hpp"

namespace daridu::atspi {

// libatspi's state on its thread: started once the trust check first passed.
struct Connection {
    // Touched only inside jobs on the thread; set only after a successful start, so a failed start
    // is tried again by the next request.
    bool started = false;
};

namespace {

using Clock = std::chrono::steady_clock;
using Ref = ObjectRef<AtspiAccessible>;

// Characters of an editable element's text fetched for its value; the reading keeps fewer.
constexpr gint kValueCharacters = 2000;
// Children listed of one element at most: each is one call into the application.
constexpr gint kMostChildren = 5000;
// Action names that press an element, in the order they are preferred.
constexpr std::array<std::string_view, 5> kPressActions = {"click", "press", "activate", "jump",
                                                           "toggle"};

// What everything reached from one application element shares: its deadline.
struct Walk {
    // Fixed when the application element is made; every element reached from it inherits the same
    // deadline through the shared Walk.
    Clock::time_point deadline;
    // Set once a job on the thread ran for a whole per-call limit or a thread call timed out; from
    // then on, each onElement for this walk fails at once with lateAnswer instead of calling into
    // the application again.
    std::atomic<bool> spent = false;
};

// What a reading asks of every element, read together in one visit of the thread.
struct Texts {
    std::string role, title, value, description;
    bool application = false;
    // Left at -1 when the count call failed, so attribute asks the application again rather than
    // trusting it.
    gint childCount = -1;  // -1: unknown
};

// Children texts read in one visit of the thread: the first of a batch that is read brings the
// next ones along (a walk visits siblings in order, and stops at 200 entries).
// Eight: fewer visits of the thread against fewer elements read past the end of a reading.
constexpr std::size_t kBatch = 8;

// An element's object, touched on the AT-SPI thread only: held, or still to be fetched from
// its parent at its index. A list of hundreds of children then costs one call for their count,
// and each child one call once it is visited (a reading stops at 200 entries).
struct Node {
    // Null until resolve fetches it, and also after a fetch that failed.
    Ref object;
    // Dropped by resolve whether the fetch succeeded or not, so a failed fetch is never retried
    // and the node stays null ("gone").
    std::shared_ptr<Node> parent;  // until the object is fetched
    gint index = 0;

    // The object, fetched on first use; null when it is gone.
    AtspiAccessible* resolve() {
        // Resolving a child first resolves its parent chain, so a grandchild fetched before its
        // parent costs one call per missing level.
        if (!object && parent) {
            if (AtspiAccessible* from = parent->resolve()) {
                GError* error = nullptr;
                object.reset(atspi_accessible_get_child_at_index(from, index, &error));
                ErrorPtr dropped(error);
            }
            parent.reset();
        }
        return object.get();
    }
};

// Nodes are released on the thread (their references are libatspi's); one still held when the
// thread is gone (the agent is ending) is left as it is.
std::shared_ptr<Node> makeNode(const std::shared_ptr<AtspiThread>& thread, Node node) {
    // The deleter holds the thread only weakly, so outstanding nodes never keep the thread alive.
    std::weak_ptr<AtspiThread> weak = thread;
    return std::shared_ptr<Node>(std::make_unique<Node>(std::move(node)).release(),
                                 [weak](Node* raw) {
                                     if (auto owner = weak.lock())
                                         owner->post([raw] { std::unique_ptr<Node> owned(raw); });
                                 });
}

// The children of one element: their nodes (released together, on the thread) and, on the
// caller's side, the texts read so far.
struct Siblings {
    std::vector<Node> nodes;
    std::vector<std::optional<Texts>> texts;
};

// Makes no call into the application: each of the count nodes only records its parent and index,
// and every texts slot starts empty. For example, count 300 costs nothing until a child is
// visited.
std::shared_ptr<Siblings> makeSiblings(const std::shared_ptr<AtspiThread>& thread,
                                       const std::shared_ptr<Node>& parent, gint count) {
    auto made = std::make_unique<Siblings>();
    made->nodes.resize(static_cast<std::size_t>(count));
    made->texts.resize(static_cast<std::size_t>(count));
    for (gint i = 0; i < count; ++i) {
        made->nodes[static_cast<std::size_t>(i)].parent = parent;
        made->nodes[static_cast<std::size_t>(i)].index = i;
    }
    std::weak_ptr<AtspiThread> weak = thread;
    return std::shared_ptr<Siblings>(made.release(), [weak](Siblings* raw) {
        if (auto owner = weak.lock()) owner->post([raw] { std::unique_ptr<Siblings> owned(raw); });
    });
}

// A handle for one element, either standalone (its own node and cached texts) or as one entry of a
// Siblings list, whose nodes and texts it then shares with the other entries.
class AtspiElement final : public AXElement {
  public:
    // `window`: one of an application's windows, whatever role its toolkit gives it (a Qt
    // top-level widget is a plain panel). A null node: an application not on the bus.
    AtspiElement(std::shared_ptr<Node> node, std::shared_ptr<Walk> walk, bool window = false)
        : node_(std::move(node)), walk_(std::move(walk)), window_(window) {}
    // The child at `index` of a sibling list.
    AtspiElement(std::shared_ptr<Siblings> siblings, std::size_t index, std::shared_ptr<Walk> walk)
        : node_(siblings, &siblings->nodes[index]),
          walk_(std::move(walk)),
          window_(false),
          siblings_(std::move(siblings)),
          index_(index) {}

    const std::shared_ptr<Node>& node() const { return node_; }
    Walk& walk() const { return *walk_; }
    const std::shared_ptr<Walk>& sharedWalk() const { return walk_; }
    bool window() const { return window_; }
    const std::shared_ptr<Siblings>& siblings() const { return siblings_; }
    std::size_t index() const { return index_; }

    // The texts, kept for this handle's life (a handle lives for one request); dropped when
    // the element is pressed or written.
    std::optional<Texts>& texts() const { return siblings_ ? siblings_->texts[index_] : texts_; }

  private:
    std::shared_ptr<Node> node_;
    std::shared_ptr<Walk> walk_;
    bool window_;
    std::shared_ptr<Siblings> siblings_;
    std::size_t index_ = 0;
    // Mutable so that the const texts() can fill the cache of a standalone element.
    mutable std::optional<Texts> texts_;
};

// Takes ownership of raw and frees it; when there is no error or no message, as when a call
// returned false without setting one, the fallback text is used.
Error gerror(GError* raw, std::string_view fallback) {
    ErrorPtr error(raw);
    return Error{error && error->message ? error->message : std::string(fallback)};
}

// Frees the string libatspi handed over; a null string becomes empty.
std::string taken(gchar* raw) {
    CharsPtr text(raw);
    return text ? std::string(text.get()) : std::string();
}

Error notOnBus() {
    return Error{"The application is not on the accessibility bus"};
}

// Shortest text that reads back as the same double, e.g. 0.5 gives "0.5" and 50.0 gives "50"; an
// empty string if the buffer were too small.
std::string numberText(double value) {
    std::array<char, 64> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return error == std::errc() ? std::string(buffer.data(), end) : std::string();
}

// An element without a text interface has an empty value rather than an error. At most 2000
// characters are fetched: a count of 5000 reads characters 0 to 1999.
Result<std::string> editableText(AtspiAccessible* object) {
    ObjectRef<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (!text) return std::string();
    GError* error = nullptr;
    const gint count = atspi_text_get_character_count(text.get(), &error);
    if (error) return gerror(error, "The text cannot be read");
    if (count <= 0) return std::string();
    std::string value =
        taken(atspi_text_get_text(text.get(), 0, std::min(count, kValueCharacters), &error));
    if (error) return gerror(error, "The text cannot be read");
    return value;
}

std::string numericValue(AtspiAccessible* object) {
    ObjectRef<AtspiValue> value(atspi_accessible_get_value_iface(object));
    if (!value) return {};
    GError* error = nullptr;
    // A failed value read leaves the value empty instead of failing the whole reading.
    const double current = atspi_value_get_current_value(value.get(), &error);
    if (error) {
        ErrorPtr dropped(error);
        return {};
    }
    return numberText(current);
}

bool hasState(AtspiAccessible* object, AtspiStateType state) {
    ObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    // A null state set counts as not having the state.
    return states && atspi_state_set_contains(states.get(), state);
}

// Failing to read the role, name or description fails the reading as a vanished element; a failed
// child count becomes -1, and a failed text or number value just leaves the value empty.
Result<Texts> readTexts(AtspiAccessible* object, bool window) {
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    if (error) return gerror(error, "The element is gone");
    Texts texts;
    // The multi-line state is only asked of roles for which it changes the role name, sparing a
    // call for every other element.
    const bool multiLine = dependsOnLines(role) && hasState(object, ATSPI_STATE_MULTI_LINE);
    // A handle made as a window reports AXWindow whatever role the toolkit gave it.
    texts.role = window ? "AXWindow" : std::string(axRoleName(role, multiLine));
    texts.title = taken(atspi_accessible_get_name(object, &error));
    if (error) return gerror(error, "The element is gone");
    texts.description = taken(atspi_accessible_get_description(object, &error));
    if (error) return gerror(error, "The element is gone");
    texts.application = role == ATSPI_ROLE_APPLICATION;
    texts.childCount = atspi_accessible_get_child_count(object, &error);
    if (error) {
        ErrorPtr dropped(error);
        texts.childCount = -1;
    }
    switch (valueSource(role)) {
        case ValueSource::Text:
            if (auto value = editableText(object)) texts.value = std::move(*value);
            break;
        case ValueSource::Number:
            texts.value = numericValue(object);
            break;
        case ValueSource::None:
            break;
    }
    return texts;
}

// Stops at kMostChildren children or at the walk's deadline and returns what it has so far;
// children that fail or come back null are skipped, so indexes in the result need not match the
// application's own.
Result<std::vector<Ref>> readChildren(AtspiAccessible* object, const Walk& walk) {
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(object, &error);
    if (error) return gerror(error, "The element's children cannot be read");
    std::vector<Ref> children;
    children.reserve(static_cast<std::size_t>(std::clamp(count, 0, kMostChildren)));
    // Example: a count of 7000 yields at most 5000 children, fewer if the deadline passes first.
    for (gint i = 0; i < count && i < kMostChildren && Clock::now() < walk.deadline; ++i) {
        Ref child(atspi_accessible_get_child_at_index(object, i, &error));
        if (error) {
            ErrorPtr dropped(error);
            error = nullptr;
            continue;
        }
        if (child) children.push_back(std::move(child));
    }
    return children;
}

bool isApplication(AtspiAccessible* object) {
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object, &error);
    ErrorPtr dropped(error);
    // Any error when reading the role counts as not being an application.
    return !error && role == ATSPI_ROLE_APPLICATION;
}

// The window that has the focus, else the first one showing.
Result<Ref> focusedWindow(AtspiAccessible* application, const Walk& walk) {
    if (!isApplication(application)) return Error{"Only an application has a focused window"};
    auto windows = readChildren(application, walk);
    if (!windows) return windows.error();
    // Children are tried in order: the first active window wins; only when none is active does the
    // first showing window win.
    for (auto& window : *windows)
        if (hasState(window.get(), ATSPI_STATE_ACTIVE)) return std::move(window);
    for (auto& window : *windows)
        if (hasState(window.get(), ATSPI_STATE_SHOWING)) return std::move(window);
    return Error{"The application has no window"};
}

// Extents are asked in screen coordinates; the returned rectangle is freed with g_free.
Result<std::pair<AXPoint, AXSize>> extents(AtspiAccessible* object) {
    ObjectRef<AtspiComponent> component(atspi_accessible_get_component_iface(object));
    if (!component) return Error{"The element has no position"};
    GError* error = nullptr;
    std::unique_ptr<AtspiRect, decltype(&g_free)> rect(
        atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error), g_free);
    if (error || !rect) return gerror(error, "The element has no position");
    return std::pair{AXPoint{double(rect->x), double(rect->y)},
                     AXSize{double(rect->width), double(rect->height)}};
}

// Action names are lowercased before matching; a name that fails to read becomes an empty string,
// which keeps each list position equal to its action index.
Status press(AtspiAccessible* object) {
    ObjectRef<AtspiAction> action(atspi_accessible_get_action_iface(object));
    if (!action) return Error{"The element cannot be pressed"};
    GError* error = nullptr;
    const gint count = atspi_action_get_n_actions(action.get(), &error);
    if (error) return gerror(error, "The element cannot be pressed");
    std::vector<std::string> names;
    for (gint i = 0; i < count; ++i) {
        names.push_back(lowercased(taken(atspi_action_get_name(action.get(), i, &error))));
        if (error) {
            ErrorPtr dropped(error);
            error = nullptr;
        }
    }
    // The preference order of kPressActions decides, not the element's order: an element offering
    // "toggle" at 0 and "click" at 2 gets action 2 done.
    for (const auto wanted : kPressActions) {
        const auto found = std::find(names.begin(), names.end(), wanted);
        if (found == names.end()) continue;
        const gint index = static_cast<gint>(found - names.begin());
        // A false return and a set error both count as a refusal.
        if (!atspi_action_do_action(action.get(), index, &error) || error)
            return gerror(error, "The element refused to be pressed");
        return {};
    }
    return Error{"The element has no press action"};
}

// Raising is done by asking the component to take the focus.
Status raise(AtspiAccessible* object) {
    ObjectRef<AtspiComponent> component(atspi_accessible_get_component_iface(object));
    if (!component) return Error{"The window cannot be raised"};
    GError* error = nullptr;
    if (!atspi_component_grab_focus(component.get(), &error) || error)
        return gerror(error, "The window cannot be raised");
    return {};
}

// Replaces the element's whole text with the given value.
Status writeText(AtspiAccessible* object, const std::string& text) {
    ObjectRef<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(object));
    if (!editable) return Error{"The element's value cannot be written"};
    GError* error = nullptr;
    if (!atspi_editable_text_set_text_contents(editable.get(), text.c_str(), &error) || error)
        return gerror(error, "The element refused the value");
    return {};
}

// Starts libatspi on its thread: attached to the thread's own context, each call limited.
Status start(Connection& connection, GMainContext* context, const AtspiLimits& limits) {
    if (connection.started) return {};
    // The context must be set before atspi_init so that libatspi's D-Bus traffic is dispatched on
    // this thread's own context.
    atspi_set_main_context(context);
    const int outcome = atspi_init();
    // Both 0 and 1 count as started; any other outcome leaves started false so the next request
    // tries again.
    if (outcome != 0 && outcome != 1) return Error{"The accessibility bus cannot be reached"};
    const auto perCall = static_cast<gint>(limits.perCall.count());
    // The same per-call limit in milliseconds is given for both of libatspi's timeouts.
    atspi_set_timeout(perCall, perCall);
    connection.started = true;
    return {};
}

// One desktop child as listed: the object reference, its process id, and, only when details were
// read, its name and window count.
struct Application {
    Ref object;
    std::string name;
    std::int64_t processId = 0;
    gint windows = 0;
};

// Errors leave the name empty and the window count 0 instead of failing the entry.
void readDetails(Application& entry, AtspiAccessible* application) {
    GError* error = nullptr;
    entry.name = taken(atspi_accessible_get_name(application, &error));
    if (error) {
        ErrorPtr dropped(error);
        error = nullptr;
    }
    entry.windows = atspi_accessible_get_child_count(application, &error);
    if (error) {
        ErrorPtr dropped(error);
        entry.windows = 0;
    }
}

// The desktop's applications with their process ids; `details`: with names and window counts.
std::vector<Application> listApplications(bool details) {
    std::vector<Application> found;
    Ref desktop(atspi_get_desktop(0));
    if (!desktop) return found;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop.get(), &error);
    if (error) {
        ErrorPtr dropped(error);
        return found;
    }
    for (gint i = 0; i < count; ++i) {
        Ref application(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
        if (error || !application) {
            ErrorPtr dropped(error);
            error = nullptr;
            continue;
        }
        Application entry;
        entry.processId = atspi_accessible_get_process_id(application.get(), &error);
        if (error) {
            ErrorPtr dropped(error);
            error = nullptr;
            continue;
        }
        if (details) readDetails(entry, application.get());
        entry.object = std::move(application);
        found.push_back(std::move(entry));
    }
    return found;
}

// Runs `job` on the element's object on the thread, within the element's walk.
template <class T, class Job>
Result<T> onElement(AtspiThread& thread, const AtspiElement& element,
                    std::chrono::milliseconds perCall, Job job) {
    // The checks before posting cost no visit of the thread: a null node answers notOnBus, and a
    // spent or expired walk answers lateAnswer.
    Walk& walk = element.walk();
    if (!element.node()) return notOnBus();
    if (walk.spent.load() || Clock::now() >= walk.deadline) return lateAnswer();
    // One job may make a few calls into the application (a text is a count and a read).
    const auto deadline = std::min(walk.deadline, Clock::now() + 4 * perCall);
    auto shared = element.sharedWalk();
    auto answer = thread.call<T>(
        [shared, node = element.node(), perCall, job]() -> Result<T> {
            const auto began = Clock::now();
            AtspiAccessible* object = node->resolve();
            if (!object) return Error{"The element is gone"};
            Result<T> result = job(object, *shared);
            // A call that ran into its limit: the application hangs, give the walk up.
            if (Clock::now() - began >= perCall) shared->spent.store(true);
            return result;
        },
        deadline);
    // Only a timeout marks the walk spent; other errors, such as a vanished element, leave later
    // calls allowed.
    if (!answer && answer.error().code == ETIMEDOUT) walk.spent.store(true);
    return answer;
}

// Reads the element's texts into its handle: an element of a sibling list reads the next ones
// of its list along with its own, in the same visit of the thread.
Status readTextsOf(AtspiThread& thread, const AtspiElement& element,
                   std::chrono::milliseconds perCall) {
    using Batch = std::vector<std::optional<Texts>>;
    // readTextsOf is only reached when the element's own texts are empty, so wanted[0] is always
    // the element itself.
    const auto& siblings = element.siblings();
    const std::size_t first = element.index();
    // Example: the child at index 3 of a list of 10 asks for indexes 3 to 9, skipping any already
    // read; a standalone element asks for itself alone.
    const std::size_t end = siblings ? std::min(first + kBatch, siblings->nodes.size()) : first + 1;
    std::vector<std::size_t> wanted;
    for (std::size_t i = first; i < end; ++i)
        if (!siblings || !siblings->texts[i]) wanted.push_back(i);
    auto read = onElement<Batch>(
        thread, element, perCall,
        [siblings, wanted, window = element.window(), perCall](AtspiAccessible* object,
                                                               const Walk& walk) -> Result<Batch> {
            Batch batch;
            auto own = readTexts(object, window);
            if (!own) return own.error();
            batch.push_back(std::move(*own));
            // The siblings come along only while the application answers promptly.
            for (std::size_t k = 1; k < wanted.size() && Clock::now() < walk.deadline; ++k) {
                const auto began = Clock::now();
                AtspiAccessible* next = siblings->nodes[wanted[k]].resolve();
                // A sibling that is gone or fails to read leaves an empty slot, so it is read
                // again when it is visited itself.
                auto texts = next ? readTexts(next, false) : Result<Texts>(Error{});
                batch.push_back(texts ? std::optional<Texts>(std::move(*texts)) : std::nullopt);
                if (Clock::now() - began >= perCall) break;
            }
            return batch;
        });
    if (!read) return read.error();
    // Results are stored in the shared list, so the later handles of the same list find their
    // texts without a visit of the thread.
    for (std::size_t k = 0; k < read->size(); ++k) {
        if (!(*read)[k]) continue;
        if (siblings)
            siblings->texts[wanted[k]] = std::move((*read)[k]);
        else
            element.texts() = std::move((*read)[k]);
    }
    return {};
}

}  // namespace

// The thread and connection are made at once, but libatspi itself starts only on the first request
// that needs it.
AtspiAccessibility::AtspiAccessibility(AtspiLimits limits)
    : limits_(limits),
      thread_(std::make_shared<AtspiThread>()),
      connection_(std::make_shared<Connection>()),
      probe_(limits.probe) {}

AtspiAccessibility::~AtspiAccessibility() = default;

bool AtspiAccessibility::isTrusted() {
    std::lock_guard lock(trustMutex_);
    const auto now = Clock::now();
    // A yes or no younger than trustReuse is reused without probing; the mutex makes concurrent
    // callers wait for one probe instead of each running their own.
    if (trusted_ && now - trustedAt_ < limits_.trustReuse) return *trusted_;
    const Status answer = probe_.probe();
    // One line when the answer changes, saying why it is no.
    if (!trusted_ || *trusted_ != answer.ok())
        logLine(answer ? std::string("Accessibility: the accessibility bus answers and is enabled")
                       : "Accessibility not available: " + answer.error().description);
    trusted_ = answer.ok();
    trustedAt_ = now;
    return *trusted_;
}

Status AtspiAccessibility::openSettingsPage() {
    // The desktop's accessibility page, where the person switches assistive technologies on.
    static constexpr std::array<std::array<const char*, 2>, 2> kPages = {
        {{"/usr/bin/gnome-control-center", "universal-access"},
         {"/usr/bin/systemsettings", "kcm_access"}}};
    // The first of the fixed program paths that exists and is executable is launched; a spawn
    // failure moves on to the next one.
    for (const auto& [program, page] : kPages) {
        if (!g_file_test(program, G_FILE_TEST_IS_EXECUTABLE)) continue;
        std::array<gchar*, 3> argv = {const_cast<gchar*>(program), const_cast<gchar*>(page),
                                      nullptr};
        GError* error = nullptr;
        const auto flags =
            static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
        if (g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error))
            return {};
        ErrorPtr dropped(error);
    }
    return Error{"No accessibility settings page is installed"};
}

AXElementHandle AtspiAccessibility::applicationElement(std::int64_t processId) {
    auto walk = std::make_shared<Walk>();
    // The walk's deadline starts now, so every request on this element and anything reached from
    // it shares limits_.walk from this moment.
    walk->deadline = Clock::now() + limits_.walk;
    const auto limits = limits_;
    GMainContext* context = thread_->context();
    auto found = thread_->call<Ref>(
        [connection = connection_, context, limits, processId]() -> Result<Ref> {
            // A start failure, like an application not found or a timed-out lookup, ends in an
            // element with a null node, on which every later request answers notOnBus.
            if (auto started = start(*connection, context, limits); !started)
                return started.error();
            for (auto& application : listApplications(false)) {
                // The first application whose process id matches wins; the others get no further
                // calls.
                if (application.processId != processId) continue;
                readDetails(application, application.object.get());
                // Fresh answers for this request: the cache is only kept current by events
                // the applications send while someone listens for them.
                atspi_accessible_clear_cache(application.object.get());
                if (application.windows <= 0)
                    logLine("Accessibility: " + application.name + " (process " +
                            std::to_string(processId) +
                            ") shows no windows over AT-SPI. Chromium-family browsers need "
                            "--force-renderer-accessibility, Qt applications need "
                            "accessibility enabled (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1), GTK "
                            "applications need toolkit accessibility switched on.");
                return std::move(application.object);
            }
            return notOnBus();
        },
        std::min(walk->deadline, Clock::now() + 4 * limits_.perCall));
    std::shared_ptr<Node> node;
    if (found) node = makeNode(thread_, Node{.object = std::move(*found)});
    return std::make_unique<AtspiElement>(std::move(node), std::move(walk));
}

Result<AXValue> AtspiAccessibility::attribute(const AXElement& element, AXAttribute attribute) {
    // Elements from another backend are not handled here and answer notOnBus.
    const auto* own = dynamic_cast<const AtspiElement*>(&element);
    if (!own) return notOnBus();
    const auto perCall = limits_.perCall;
    // Wraps each object in its own node sharing this element's walk; when windows is true the
    // handles report the AXWindow role.
    auto handles = [&](std::vector<Ref> objects, bool windows) {
        std::vector<AXElementHandle> list;
        list.reserve(objects.size());
        for (auto& object : objects)
            list.push_back(std::make_unique<AtspiElement>(
                makeNode(thread_, Node{.object = std::move(object)}), own->sharedWalk(), windows));
        return list;
    };
    switch (attribute) {
        case AXAttribute::Role:
        case AXAttribute::Title:
        case AXAttribute::Value:
        case AXAttribute::Description: {
            // Texts are read once per handle (or list entry), so after the first of these four
            // attributes the others cost no visit of the thread.
            if (!own->texts()) {
                if (auto read = readTextsOf(*thread_, *own, perCall); !read) return read.error();
            }
            const Texts& texts = *own->texts();
            if (attribute == AXAttribute::Role) return AXValue(texts.role);
            if (attribute == AXAttribute::Title) return AXValue(texts.title);
            if (attribute == AXAttribute::Value) return AXValue(texts.value);
            return AXValue(texts.description);
        }
        case AXAttribute::Children: {
            // An application's children are its windows, fetched at once; any other element's
            // children are fetched as they are visited.
            gint count = 0;
            const auto& known = own->texts();
            // A known child count of a non-application element saves a visit; an application, or
            // an element whose count is unknown or unread, is asked on the thread.
            if (known && !known->application && known->childCount >= 0) {
                count = std::min(known->childCount, kMostChildren);
            } else {
                struct Listed {
                    bool application = false;
                    std::vector<Ref> windows;
                    gint count = 0;
                };
                auto read = onElement<Listed>(
                    *thread_, *own, perCall,
                    [](AtspiAccessible* object, const Walk& walk) -> Result<Listed> {
                        Listed listed;
                        listed.application = isApplication(object);
                        if (listed.application) {
                            auto windows = readChildren(object, walk);
                            if (!windows) return windows.error();
                            listed.windows = std::move(*windows);
                            return listed;
                        }
                        GError* error = nullptr;
                        listed.count = atspi_accessible_get_child_count(object, &error);
                        if (error) return gerror(error, "The element's children cannot be read");
                        // A negative count from the application becomes 0, a very large one 5000.
                        listed.count = std::clamp(listed.count, 0, kMostChildren);
                        return listed;
                    });
                if (!read) return read.error();
                if (read->application) return AXValue(handles(std::move(read->windows), true));
                count = read->count;
            }
            // The children resolve lazily through this element's own node as their parent, one
            // call each when first visited.
            auto siblings = makeSiblings(thread_, own->node(), count);
            std::vector<AXElementHandle> list;
            list.reserve(static_cast<std::size_t>(count));
            for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
                list.push_back(std::make_unique<AtspiElement>(siblings, i, own->sharedWalk()));
            return AXValue(std::move(list));
        }
        case AXAttribute::Windows: {
            auto read = onElement<std::vector<Ref>>(
                *thread_, *own, perCall,
                [](AtspiAccessible* object, const Walk& walk) -> Result<std::vector<Ref>> {
                    if (!isApplication(object)) return Error{"Only an application has windows"};
                    return readChildren(object, walk);
                });
            if (!read) return read.error();
            return AXValue(handles(std::move(*read), true));
        }
        case AXAttribute::FocusedWindow: {
            // focusedWindow already has the job's signature (object, walk) and is passed as it
            // stands.
            auto read = onElement<Ref>(*thread_, *own, perCall, focusedWindow);
            if (!read) return read.error();
            return AXValue(AXElementHandle(std::make_unique<AtspiElement>(
                makeNode(thread_, Node{.object = std::move(*read)}), own->sharedWalk(), true)));
        }
        case AXAttribute::Position:
        case AXAttribute::Size: {
            auto read = onElement<std::pair<AXPoint, AXSize>>(
                *thread_, *own, perCall,
                [](AtspiAccessible* object, const Walk&) { return extents(object); });
            if (!read) return read.error();
            if (attribute == AXAttribute::Position) return AXValue(read->first);
            return AXValue(read->second);
        }
    }
    return Error{"The element has no such attribute"};
}

Status AtspiAccessibility::perform(const AXElement& element, AXAction action) {
    const auto* own = dynamic_cast<const AtspiElement*>(&element);
    if (!own) return notOnBus();
    // Cached texts are dropped before acting, since a press or a raise may change the element's
    // name, value or children.
    own->texts().reset();
    auto done = onElement<bool>(*thread_, *own, limits_.perCall,
                                [action](AtspiAccessible* object, const Walk&) -> Result<bool> {
                                    Status status =
                                        action == AXAction::Press ? press(object) : raise(object);
                                    if (!status) return status.error();
                                    return true;
                                });
    if (!done) return done.error();
    return {};
}

Status AtspiAccessibility::setValue(const AXElement& element, std::string_view text) {
    const auto* own = dynamic_cast<const AtspiElement*>(&element);
    if (!own) return notOnBus();
    // Dropped first so that a later read shows the written value rather than the cached one.
    own->texts().reset();
    auto done = onElement<bool>(
        *thread_, *own, limits_.perCall,
        [value = std::string(text)](AtspiAccessible* object, const Walk&) -> Result<bool> {
            Status status = writeText(object, value);
            if (!status) return status.error();
            return true;
        });
    if (!done) return done.error();
    return {};
}

std::vector<RunningApplication> AtspiAccessibility::applications() {
    // An untrusted bus, a failed start or a timed-out listing all give an empty list rather than
    // an error.
    if (!isTrusted()) return {};
    const auto limits = limits_;
    GMainContext* context = thread_->context();
    auto listed = thread_->call<std::vector<RunningApplication>>(
        [connection = connection_, context, limits]() -> Result<std::vector<RunningApplication>> {
            if (auto started = start(*connection, context, limits); !started)
                return started.error();
            std::vector<RunningApplication> running;
            for (auto& application : listApplications(true)) {
                RunningApplication entry;
                // An application without a readable name keeps the entry's default name.
                if (!application.name.empty()) entry.name = application.name;
                entry.processId = application.processId;
                // An application with windows is one the person works with.
                entry.regular = application.windows > 0;
                running.push_back(std::move(entry));
            }
            return running;
        },
        Clock::now() + 4 * limits_.perCall);
    if (!listed) return {};
    return std::move(*listed);
}

// Lets other code run its own libatspi calls on the same thread and context, after making sure
// libatspi is started; the limit bounds how long the caller waits for the job.
Status AtspiAccessibility::runOnThread(std::function<void()> job, std::chrono::milliseconds limit) {
    const auto limits = limits_;
    GMainContext* context = thread_->context();
    auto ran = thread_->call<bool>(
        [connection = connection_, context, limits, job = std::move(job)]() -> Result<bool> {
            if (auto started = start(*connection, context, limits); !started)
                return started.error();
            job();
            return true;
        },
        Clock::now() + limit);
    if (!ran) return ran.error();
    return {};
}

}  // namespace daridu::atspi
