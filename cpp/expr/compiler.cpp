/*
 * Compiles expression text into a shared, immutable CompiledExpr: tokenize, parse with the
 * registry, collect the sorted field names the nodes read, and compute each node's warm-up in one
 * forward pass, keeping only the root's lookback and lookahead. compile puts an optional
 * CompileCache in front of this, keyed by the exact text and tagged with the registry's size, so a
 * cached program is reused only while that size is unchanged. CompileCache keeps its tbb
 * concurrent_hash_map behind a pimpl, out of the header.
 */
#include "expr/compiler.h"

#include <tbb/concurrent_hash_map.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "expr/parser.h"
#include "expr/tokenizer.h"

namespace vorn::expr {

struct CompileCache::Impl {
  struct Entry {
    size_t tag = 0;
    CompiledPtr program;
  };
  tbb::concurrent_hash_map<std::string, Entry> map;
};

CompileCache::CompileCache() : impl_(std::make_unique<Impl>()) {}
CompileCache::~CompileCache() = default;

CompiledPtr CompileCache::find(const std::string& text, size_t tag) const {
  decltype(impl_->map)::const_accessor acc;
  // The const accessor holds a read lock on the entry while the shared pointer is copied out; a
  // tag mismatch counts as a miss.
  if (!impl_->map.find(acc, text) || acc->second.tag != tag) return nullptr;
  return acc->second.program;
}

void CompileCache::store(const std::string& text, size_t tag, CompiledPtr program) {
  decltype(impl_->map)::accessor acc;
  // insert finds or creates the entry and holds it under a write lock, so a later store for the
  // same text replaces tag and program; two threads compiling one text both compile, and the last
  // store stays.
  impl_->map.insert(acc, text);
  acc->second = Impl::Entry{tag, std::move(program)};
}

namespace {

constexpr uint64_t kMaxRows = std::numeric_limits<uint32_t>::max();

// Row counts saturate instead of wrapping on absurd windows or deep nesting.
uint32_t saturating_add(uint64_t base, uint64_t extra) {
  // extra is clamped first so base + extra cannot wrap; 4294967290 + 100 gives 4294967295.
  return static_cast<uint32_t>(std::min(kMaxRows, base + std::min(extra, kMaxRows)));
}

WarmUp combine(WarmUp x, WarmUp y) {
  return {std::max(x.lookback, y.lookback), std::max(x.lookahead, y.lookahead)};
}

WarmUp extend_lookback(WarmUp w, int32_t window) {
  // A window of w rows needs w - 1 earlier rows; windows 0 (expanding), 1 and below add nothing. A
  // window of 20 over a child with lookback 2 gets 2 + 19 = 21.
  w.lookback = saturating_add(w.lookback, static_cast<uint64_t>(std::max(window, 1)) - 1);
  return w;
}

// Children always precede their parents, so one forward pass fills every node's warm-up.
std::vector<WarmUp> warm_up_all(const std::vector<Node>& nodes) {
  std::vector<WarmUp> w(nodes.size());
  for (size_t id = 0; id < nodes.size(); ++id) {
    const Node& n = nodes[id];
    switch (n.kind) {
      case NodeKind::Number:
      case NodeKind::Bool:
      case NodeKind::Field:
        break;
      case NodeKind::Arith:
      case NodeKind::Compare:
      case NodeKind::Logic:
      case NodeKind::Corr:
      case NodeKind::Cov:
        w[id] = combine(w[n.a], w[n.b]);
        if (n.kind == NodeKind::Corr || n.kind == NodeKind::Cov)
          w[id] = extend_lookback(w[id], n.window);
        break;
      case NodeKind::If:
        w[id] = combine(combine(w[n.a], w[n.b]), w[n.c]);
        break;
      case NodeKind::Neg:
      case NodeKind::Not:
      case NodeKind::Abs:
      case NodeKind::Log:
      case NodeKind::Log1p:
      case NodeKind::Exp:
      case NodeKind::Sqrt:
      case NodeKind::Sign:
      case NodeKind::CsStat:
      case NodeKind::CsScale:
      case NodeKind::TResample:
      case NodeKind::ChangeInstrument:
      case NodeKind::Mask:
        w[id] = w[n.a];
        break;
      case NodeKind::Ref:
      case NodeKind::Delta: {
        w[id] = w[n.a];
        const int64_t shift = n.window;
        // A positive shift reads past rows, a non-positive one future rows; shift is 64-bit, so
        // negating any int32 window is exact. Ref($x, -3) adds 3 to lookahead, and zero adds
        // nothing.
        if (shift > 0) {
          w[id].lookback = saturating_add(w[id].lookback, static_cast<uint64_t>(shift));
        } else {
          w[id].lookahead = saturating_add(w[id].lookahead, static_cast<uint64_t>(-shift));
        }
        break;
      }
      case NodeKind::EMA:
        w[id] = w[n.a];
        // Only spans of at least 1 add history: span 10.7 truncates to 10 and adds 9 rows, while a
        // smaller num adds nothing.
        if (n.num >= 1.0) {
          const double span = std::min(std::trunc(n.num), static_cast<double>(kMaxRows));
          w[id].lookback = saturating_add(w[id].lookback, static_cast<uint64_t>(span) - 1);
        }
        break;
      case NodeKind::Custom: {
        std::vector<WarmUp> children;
        children.reserve(n.box->inputs.size());
        for (NodeId in : n.box->inputs) children.push_back(w[in]);
        // An extension operator derives its own warm-up from its inputs' warm-ups, given in
        // argument order.
        w[id] = n.box->op->warm_up(children);
        break;
      }
      default:  // the remaining rolling kinds: Mean .. WMA, Quantile
        w[id] = extend_lookback(w[n.a], n.window);
        break;
    }
  }
  return w;
}

std::vector<std::string> required_fields(const std::vector<Node>& nodes) {
  std::vector<std::string> fields;
  for (const Node& n : nodes) {
    if (n.kind == NodeKind::Field) fields.push_back(n.box->text);
    // Extension operators append the fields they read; sort and unique then drop duplicates across
    // all sources.
    if (n.kind == NodeKind::Custom) n.box->op->required_fields(fields);
  }
  // std::string orders by unsigned bytes.
  std::sort(fields.begin(), fields.end());
  fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
  return fields;
}

}  // namespace

Result<CompiledPtr> compile_uncached(const Registry* registry, const std::string& text) {
  VORN_TRY(std::vector<Token> tokens, tokenize(text));
  VORN_TRY(ParsedProgram parsed, parse_program(tokens, registry));
  auto program = std::make_shared<CompiledExpr>();
  program->fields = required_fields(parsed.nodes);
  // Fields and warm-up are computed before parsed.nodes is moved into the program; every node's
  // warm-up is computed but only the root's is kept.
  const WarmUp root = warm_up_all(parsed.nodes)[parsed.root];
  program->lookback = root.lookback;
  program->lookahead = root.lookahead;
  program->root = parsed.root;
  program->nodes = std::move(parsed.nodes);
  return CompiledPtr(std::move(program));
}

Result<CompiledPtr> compile(const CompileContext& context, const std::string& text) {
  // Without a registry the tag is 0. A failed compile returns through VORN_TRY before store, so
  // errors are never cached.
  const size_t tag = context.registry ? context.registry->size() : 0;
  if (context.cache) {
    if (CompiledPtr hit = context.cache->find(text, tag)) return hit;
  }
  VORN_TRY(CompiledPtr program, compile_uncached(context.registry, text));
  if (context.cache) context.cache->store(text, tag, program);
  return program;
}

}  // namespace vorn::expr
