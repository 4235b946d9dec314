// The check every WGSL text from outside passes before the device's compiler sees it, and the thread the
// compiler runs on.
//
// The compiler walks a module's call graph recursively and, with the driver, inlines every call: a chain of
// a few thousand functions runs the main thread's stack out, and calls that fan out make its memory grow
// without bound. The check is a single pass over the text (comments, bracket nesting, function declarations
// and the calls in their bodies) followed by a walk of the call graph with an explicit stack; it knows no
// more WGSL than that, so it refuses only what no real shader comes near.
#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/log.h"
#include "gfx/shader_program.h"
#include "gfx/webgpu_access.h"

namespace zt {
namespace {

struct Position {
  int64_t line = 1;
  int64_t column = 1;
};

struct FunctionInfo {
  std::string_view name;
  Position declared;
  uint64_t tokens = 0;                 // tokens of its own body
  std::vector<std::string_view> calls;  // one per call site, in text order
};

bool IsIdentStart(unsigned char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80; }
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// A pass over the text that keeps the line and column of where it stands; comments count as blank space.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return i_ >= text_.size(); }
  Position position() const { return {line_, static_cast<int64_t>(i_ - line_start_) + 1}; }
  unsigned char Peek() const { return static_cast<unsigned char>(text_[i_]); }

  // Past blanks and comments; WGSL's block comments nest, and one left open runs to the end.
  void SkipBlank() {
    while (!AtEnd()) {
      const char c = text_[i_];
      if (c == '/' && Next() == '/') {
        while (!AtEnd() && text_[i_] != '\n' && text_[i_] != '\r') ++i_;
      } else if (c == '/' && Next() == '*') {
        int64_t depth = 0;
        while (!AtEnd()) {
          if (text_[i_] == '/' && Next() == '*') {
            ++depth;
            i_ += 2;
          } else if (text_[i_] == '*' && Next() == '/') {
            i_ += 2;
            if (--depth == 0) break;
          } else {
            Advance();
          }
        }
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        Advance();
      } else {
        return;
      }
    }
  }

  // One token: an identifier or number (as a run of identifier characters and dots), else one character.
  std::string_view Token() {
    const size_t start = i_;
    if (IsIdentChar(Peek())) {
      while (!AtEnd() && (IsIdentChar(Peek()) || (text_[i_] == '.' && !IsIdentStart(text_[start])))) ++i_;
    } else {
      ++i_;
    }
    return text_.substr(start, i_ - start);
  }

 private:
  char Next() const { return i_ + 1 < text_.size() ? text_[i_ + 1] : '\0'; }
  void Advance() {
    const char c = text_[i_++];
    // "\r\n" is one line break.
    if (c == '\n' || (c == '\r' && (AtEnd() || text_[i_] != '\n'))) {
      ++line_;
      line_start_ = i_;
    }
  }

  std::string_view text_;
  size_t i_ = 0;
  int64_t line_ = 1;
  size_t line_start_ = 0;
};

WgslRefusal Refusal(Position at, std::string message) { return {at.line, at.column, std::move(message)}; }

// Call depth and inlined size of every function, by a post-order walk with an explicit stack. A call back
// into a function still on the walk (recursion, which the compiler refuses anyway) adds nothing.
std::optional<WgslRefusal> CheckCallGraph(const std::vector<FunctionInfo>& functions) {
  std::unordered_map<std::string_view, size_t> index;
  for (size_t i = 0; i < functions.size(); ++i) index.emplace(functions[i].name, i);
  // Calls resolved to declared functions; builtins, constructors and unknown names are not followed.
  std::vector<std::vector<size_t>> callees(functions.size());
  std::vector<bool> called(functions.size(), false);
  for (size_t i = 0; i < functions.size(); ++i) {
    for (std::string_view name : functions[i].calls) {
      if (const auto found = index.find(name); found != index.end()) {
        callees[i].push_back(found->second);
        called[found->second] = true;
      }
    }
  }
  enum : uint8_t { kNew, kOnWalk, kDone };
  std::vector<uint8_t> state(functions.size(), kNew);
  std::vector<uint64_t> depth(functions.size(), 0), inlined(functions.size(), 0);
  struct Frame {
    size_t function;
    size_t next_call = 0;
  };
  std::vector<Frame> walk;
  auto walk_from = [&](size_t root) -> std::optional<WgslRefusal> {
    walk.push_back({root});
    state[root] = kOnWalk;
    while (!walk.empty()) {
      Frame& frame = walk.back();
      const size_t f = frame.function;
      if (frame.next_call < callees[f].size()) {
        const size_t callee = callees[f][frame.next_call++];
        if (state[callee] == kNew) {
          state[callee] = kOnWalk;
          walk.push_back({callee});
        }
        continue;
      }
      uint64_t deepest = 0;
      uint64_t size = functions[f].tokens;
      for (const size_t callee : callees[f]) {
        if (state[callee] != kDone) continue;
        deepest = std::max(deepest, depth[callee]);
        // Saturates just past the limit, so no sum can overflow.
        size = std::min(size + inlined[callee], kMaxWgslInlinedTokens + 1);
      }
      depth[f] = deepest + 1;
      inlined[f] = size;
      state[f] = kDone;
      walk.pop_back();
      if (depth[f] > kMaxWgslCallDepth) {
        return Refusal(functions[f].declared,
                       log::Format("calls nest {} deep from function '{}', more than the {} a shader may have",
                                   depth[f], functions[f].name, kMaxWgslCallDepth));
      }
      if (inlined[f] > kMaxWgslInlinedTokens) {
        return Refusal(functions[f].declared,
                       log::Format("function '{}' comes to more than {} tokens once its calls are inlined, "
                                   "the most a shader may have",
                                   functions[f].name, kMaxWgslInlinedTokens));
      }
    }
    return std::nullopt;
  };
  // Roots first, so that a chain is reported where it starts; then whatever only recursion reaches.
  for (size_t i = 0; i < functions.size(); ++i) {
    if (!called[i] && state[i] == kNew) {
      if (auto refusal = walk_from(i)) return refusal;
    }
  }
  for (size_t i = 0; i < functions.size(); ++i) {
    if (state[i] == kNew) {
      if (auto refusal = walk_from(i)) return refusal;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<WgslRefusal> CheckWgslLimits(std::string_view code) {
  if (code.size() > kMaxWgslBytes) {
    return Refusal({}, log::Format("the shader is {} bytes long, more than the {} a shader may have", code.size(),
                                   kMaxWgslBytes));
  }
  Scanner scanner(code);
  std::vector<FunctionInfo> functions;
  int64_t nesting = 0;
  constexpr size_t kNone = ~size_t{0};
  size_t body = kNone;           // the function whose body the scan is in
  bool expect_name = false;      // just past "fn" at module scope
  bool expect_body = false;      // past a function's name, before its body
  std::string_view previous;     // the token before, to tell calls from attributes and members
  std::string_view identifier;   // the token before when it was an identifier, for a call
  for (scanner.SkipBlank(); !scanner.AtEnd(); scanner.SkipBlank()) {
    const Position at = scanner.position();
    const std::string_view token = scanner.Token();
    const bool is_identifier = IsIdentStart(static_cast<unsigned char>(token.front()));
    if (body != kNone) ++functions[body].tokens;
    if (expect_name && is_identifier) {
      if (functions.size() == kMaxWgslFunctions) {
        return Refusal(at, log::Format("the shader declares more than {} functions, the most a shader may have",
                                       kMaxWgslFunctions));
      }
      functions.push_back({token, at, 0, {}});
      expect_body = true;
    }
    expect_name = nesting == 0 && token == "fn";
    if (token == "{" || token == "(" || token == "[") {
      if (token == "(" && body != kNone && !identifier.empty()) functions[body].calls.push_back(identifier);
      if (token == "{" && nesting == 0 && expect_body) {
        body = functions.size() - 1;
        expect_body = false;
      }
      if (++nesting > kMaxWgslNesting) {
        return Refusal(at, log::Format("braces, parentheses and brackets nest more than {} deep here, the most a "
                                       "shader may have",
                                       kMaxWgslNesting));
      }
    } else if (token == "}" || token == ")" || token == "]") {
      nesting = std::max<int64_t>(0, nesting - 1);
      if (nesting == 0 && token == "}") body = kNone;
    }
    // An identifier after "@" names an attribute and one after "." a member: neither is a call.
    identifier = is_identifier && previous != "@" && previous != "." ? token : std::string_view();
    previous = token;
  }
  return CheckCallGraph(functions);
}

namespace {

struct CompilerStackRun {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

void* RunCompilerWork(void* argument) {
  auto* run = static_cast<CompilerStackRun*>(argument);
  try {
    (*run->work)();
  } catch (...) {
    run->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

void RunOnShaderCompilerStack(const std::function<void()>& work) {
  CompilerStackRun run{&work, nullptr};
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = false;
  if (pthread_attr_init(&attributes) == 0) {
    started = pthread_attr_setstacksize(&attributes, kShaderCompilerStackBytes) == 0 &&
              pthread_create(&thread, &attributes, RunCompilerWork, &run) == 0;
    pthread_attr_destroy(&attributes);
  }
  // Without a thread of its own the work runs here: the limits keep it within an ordinary stack too.
  if (!started) {
    work();
    return;
  }
  pthread_join(thread, nullptr);
  if (run.failure) std::rethrow_exception(run.failure);
}

void CreateOnShaderCompilerStack(const wgpu::Api& api, wgpu::Instance instance, wgpu::Device device,
                                 const std::function<void()>& work) {
  // Innermost first: a scope catches only its own filter's errors, so each kind has one.
  constexpr uint32_t kFilters[] = {wgpu::kErrorFilterInternal, wgpu::kErrorFilterOutOfMemory,
                                   wgpu::kErrorFilterValidation};
  std::vector<SharedWaitRef<PoppedErrorScope>> caught;
  RunOnShaderCompilerStack([&] {
    for (size_t i = std::size(kFilters); i-- > 0;) api.DevicePushErrorScope(device, kFilters[i]);
    work();
    for (size_t i = 0; i < std::size(kFilters); ++i) {
      const auto wait = PopErrorScope(api, device, wgpu::kAllowProcessEvents).second;
      // The answer comes inside event processing on this thread; a lost device answers too.
      for (int polls = 0; !wait->done && polls < 100000; ++polls) api.InstanceProcessEvents(instance);
      caught.push_back(wait);
    }
  });
  for (const SharedWaitRef<PoppedErrorScope>& c : caught) {
    if (c->done && c->payload.type != wgpu::kErrorNone && api.DeviceInjectError != nullptr) {
      api.DeviceInjectError(device, c->payload.type, {c->payload.message.c_str(), c->payload.message.size()});
    }
  }
}

std::pair<wgpu::Future, SharedWaitRef<PoppedErrorScope>> PopErrorScope(const wgpu::Api& api, wgpu::Device device,
                                                                       wgpu::CallbackMode mode) {
  // Shared with the callback, which may come after its waiter gave up.
  const auto wait = std::make_shared<SharedWait<PoppedErrorScope>>();
  wgpu::CallbackInfo<wgpu::PopErrorScopeCallback> callback;
  callback.mode = mode;
  callback.callback = [](uint32_t status, uint32_t type, wgpu::StringView message, void* userdata, void*) {
    const SharedWaitRef<PoppedErrorScope> answer = TakeCallbackReference<PoppedErrorScope>(userdata);
    answer->done = true;
    if (status == wgpu::kStatusSuccess) answer->payload = {type, wgpu::ToString(message)};
  };
  callback.userdata1 = CallbackReference(wait);
  const wgpu::Future future = api.DevicePopErrorScope(device, callback);
  return {future, wait};
}

}  // namespace zt
