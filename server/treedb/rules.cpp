#include "server/treedb/rules.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <set>
#include <variant>

#include "server/treedb/tree_db.h"
#include "server/treedb/value_tree.h"

namespace treedb {

// Values expressions compute with; a Ref is a location (root/data/newData and their children)
// in the tree before the write, or after it (newData).
struct RefValue {
    Path path;
    bool after = false;
};
using RuleValue = std::variant<std::monostate, bool, double, std::string, RefValue, RuleAuth>;

struct Rules::Expr {
    enum class Op {
        Literal,
        List,  // [a, b] (the argument of hasChildren)
        Auth,
        AuthUid,
        Var,
        Now,
        Root,
        Data,
        NewData,
        Child,
        Parent,
        Val,
        Exists,
        HasChild,
        HasChildren,
        IsNumber,
        IsString,
        IsBoolean,
        Length,
        Contains,
        BeginsWith,
        EndsWith,
        Lower,
        Upper,
        Not,
        Negate,
        And,
        Or,
        Cmp,
        Arith
    };
    Op op = Op::Literal;
    std::string text;  // var name, comparison or arithmetic operator
    RuleValue literal;
    std::vector<std::shared_ptr<Expr>> args;
};

struct Rules::Node {
    std::shared_ptr<Expr> read, write, validate;
    std::map<std::string, std::shared_ptr<Node>> children;
    std::string wildcard;  // "$name" or ""
    std::shared_ptr<Node> wildcardNode;
    bool validateBelow = false;  // this node or one under it has a .validate rule
};

namespace {
using Expr = Rules::Expr;
using ExprPtr = std::shared_ptr<Expr>;

// Where a rule stands: some names mean something only in some kinds of rule.
enum class RuleKind { Read, Write, Validate };

class Parser {
  public:
    Parser(std::string_view s, RuleKind kind, bool* usesData)
        : s_(s), kind_(kind), usesData_(usesData) {}

    ExprPtr parse(std::string* error) {
        auto e = orExpr();
        skip();
        if (!e || pos_ != s_.size()) {
            if (error)
                *error = error_.empty() ? "unexpected text at " + std::to_string(pos_) : error_;
            return nullptr;
        }
        return e;
    }

  private:
    static bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
    void skip() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    bool eat(std::string_view tok) {
        skip();
        if (s_.substr(pos_, tok.size()) != tok) return false;
        // Words must end at a word boundary.
        if (std::isalpha(static_cast<unsigned char>(tok.back())) && pos_ + tok.size() < s_.size() &&
            wordChar(s_[pos_ + tok.size()]))
            return false;
        pos_ += tok.size();
        return true;
    }
    std::string word() {
        skip();
        size_t b = pos_;
        while (pos_ < s_.size() && wordChar(s_[pos_])) ++pos_;
        return std::string(s_.substr(b, pos_ - b));
    }
    ExprPtr fail(std::string why) {
        if (error_.empty()) error_ = why + " at " + std::to_string(pos_);
        return nullptr;
    }
    ExprPtr make(Expr::Op op, std::vector<ExprPtr> args = {}, std::string text = {}) {
        auto e = std::make_shared<Expr>();
        e->op = op;
        e->args = std::move(args);
        e->text = std::move(text);
        return e;
    }
    // Nesting is bounded so a hostile rules file cannot exhaust the stack.
    struct Depth {
        Parser& p;
        explicit Depth(Parser& parser) : p(parser) { ++p.depth_; }
        ~Depth() { --p.depth_; }
        bool tooDeep() const { return p.depth_ > 64; }
    };
    ExprPtr orExpr() {
        Depth d(*this);
        if (d.tooDeep()) return fail("expression nested too deeply");
        auto l = andExpr();
        while (l && eat("||")) {
            auto r = andExpr();
            if (!r) return nullptr;
            l = make(Expr::Op::Or, {l, r});
        }
        return l;
    }
    ExprPtr andExpr() {
        auto l = comparison();
        while (l && eat("&&")) {
            auto r = comparison();
            if (!r) return nullptr;
            l = make(Expr::Op::And, {l, r});
        }
        return l;
    }
    ExprPtr comparison() {
        auto l = additive();
        if (!l) return nullptr;
        for (const char* op : {"===", "!==", "==", "!=", "<=", ">=", "<", ">"}) {
            if (eat(op)) {
                auto r = additive();
                if (!r) return nullptr;
                std::string o = op;
                if (o == "===") o = "==";
                if (o == "!==") o = "!=";
                return make(Expr::Op::Cmp, {l, r}, o);
            }
        }
        return l;
    }
    ExprPtr additive() {
        auto l = multiplicative();
        for (;;) {
            if (!l) return nullptr;
            skip();
            if (pos_ >= s_.size() || (s_[pos_] != '+' && s_[pos_] != '-')) return l;
            std::string op(1, s_[pos_++]);
            auto r = multiplicative();
            if (!r) return nullptr;
            l = make(Expr::Op::Arith, {l, r}, op);
        }
    }
    ExprPtr multiplicative() {
        auto l = unary();
        for (;;) {
            if (!l) return nullptr;
            skip();
            if (pos_ >= s_.size() || (s_[pos_] != '*' && s_[pos_] != '/' && s_[pos_] != '%'))
                return l;
            std::string op(1, s_[pos_++]);
            auto r = unary();
            if (!r) return nullptr;
            l = make(Expr::Op::Arith, {l, r}, op);
        }
    }
    ExprPtr unary() {
        Depth d(*this);
        if (d.tooDeep()) return fail("expression nested too deeply");
        skip();
        if (s_.substr(pos_, 2) != "!=" && eat("!")) {
            auto e = unary();
            return e ? make(Expr::Op::Not, {e}) : nullptr;
        }
        if (pos_ < s_.size() && s_[pos_] == '-' &&
            !(pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1])))) {
            ++pos_;
            auto e = unary();
            return e ? make(Expr::Op::Negate, {e}) : nullptr;
        }
        return postfix();
    }
    ExprPtr call(Expr::Op op, ExprPtr on, int arity) {
        if (!eat("(")) return fail("expected (");
        std::vector<ExprPtr> args{on};
        for (int i = 0; i < arity; ++i) {
            auto a = orExpr();
            if (!a) return nullptr;
            args.push_back(a);
        }
        if (!eat(")")) return fail("expected )");
        return make(op, std::move(args));
    }
    ExprPtr hasChildren(ExprPtr on) {
        if (!eat("(")) return fail("expected (");
        if (eat(")")) return make(Expr::Op::HasChildren, {on});
        if (!eat("[")) return fail("hasChildren takes a list of names");
        auto list = make(Expr::Op::List);
        if (!eat("]")) {
            do {
                auto a = orExpr();
                if (!a) return nullptr;
                list->args.push_back(a);
            } while (eat(","));
            if (!eat("]")) return fail("expected ]");
        }
        if (!eat(")")) return fail("expected )");
        return make(Expr::Op::HasChildren, {on, list});
    }
    ExprPtr postfix() {
        auto e = primary();
        while (e && eat(".")) {
            size_t at = pos_;
            std::string m = word();
            if (e->op == Expr::Op::Auth) {
                if (m != "uid") return fail("auth has only .uid");
                e = make(Expr::Op::AuthUid);
                continue;
            }
            if (m == "child")
                e = call(Expr::Op::Child, e, 1);
            else if (m == "parent")
                e = call(Expr::Op::Parent, e, 0);
            else if (m == "val")
                e = call(Expr::Op::Val, e, 0);
            else if (m == "exists")
                e = call(Expr::Op::Exists, e, 0);
            else if (m == "hasChild")
                e = call(Expr::Op::HasChild, e, 1);
            else if (m == "hasChildren")
                e = hasChildren(e);
            else if (m == "isNumber")
                e = call(Expr::Op::IsNumber, e, 0);
            else if (m == "isString")
                e = call(Expr::Op::IsString, e, 0);
            else if (m == "isBoolean")
                e = call(Expr::Op::IsBoolean, e, 0);
            else if (m == "length")
                e = make(Expr::Op::Length, {e});
            else if (m == "contains")
                e = call(Expr::Op::Contains, e, 1);
            else if (m == "beginsWith")
                e = call(Expr::Op::BeginsWith, e, 1);
            else if (m == "endsWith")
                e = call(Expr::Op::EndsWith, e, 1);
            else if (m == "toLowerCase")
                e = call(Expr::Op::Lower, e, 0);
            else if (m == "toUpperCase")
                e = call(Expr::Op::Upper, e, 0);
            else {
                pos_ = at;
                return fail("unknown or unsupported member \"" + m + "\"");
            }
        }
        return e;
    }
    ExprPtr primary() {
        skip();
        if (eat("(")) {
            auto e = orExpr();
            if (!e || !eat(")")) return fail("expected )");
            return e;
        }
        auto lit = [&](RuleValue v) {
            auto e = make(Expr::Op::Literal);
            e->literal = std::move(v);
            return e;
        };
        if (eat("true")) return lit(true);
        if (eat("false")) return lit(false);
        if (eat("null")) return lit(std::monostate{});
        if (eat("auth")) return make(Expr::Op::Auth);
        if (eat("now")) return make(Expr::Op::Now);
        if (eat("root")) {
            *usesData_ = true;
            return make(Expr::Op::Root);
        }
        if (eat("data")) {
            *usesData_ = true;
            return make(Expr::Op::Data);
        }
        if (eat("newData")) {
            if (kind_ != RuleKind::Validate)
                return fail("newData is known only in .validate rules");
            return make(Expr::Op::NewData);
        }
        if (pos_ < s_.size() && s_[pos_] == '$') {
            size_t b = pos_++;
            while (pos_ < s_.size() && wordChar(s_[pos_])) ++pos_;
            return make(Expr::Op::Var, {}, std::string(s_.substr(b, pos_ - b)));
        }
        if (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '"')) {
            char q = s_[pos_++];
            std::string text;
            while (pos_ < s_.size() && s_[pos_] != q) {
                if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) ++pos_;
                text += s_[pos_++];
            }
            if (pos_ >= s_.size()) return fail("unterminated text");
            ++pos_;
            return lit(text);
        }
        if (pos_ < s_.size() &&
            (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '-')) {
            size_t b = pos_;
            if (s_[pos_] == '-') ++pos_;
            while (pos_ < s_.size() &&
                   (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.'))
                ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
                ++pos_;
                if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
                while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])))
                    ++pos_;
            }
            std::string text(s_.substr(b, pos_ - b));
            double d = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
            if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(d))
                return fail("bad number");
            return lit(d);
        }
        size_t at = pos_;
        std::string w = word();
        pos_ = at;
        if (!w.empty()) return fail("unknown or unsupported name \"" + w + "\"");
        return fail("unexpected text");
    }

    std::string_view s_;
    RuleKind kind_;
    size_t pos_ = 0;
    int depth_ = 0;
    std::string error_;
    bool* usesData_;
};

struct Scope {
    const Path& at;  // the rule's location
    const RuleAuth& auth;
    const RuleData& data;
    const std::map<std::string, std::string>& vars;
    const WriteView* view = nullptr;  // set while a write is validated
    double now = 0;
};

RuleValue fromJson(const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::bool_:
            return v.get_bool();
        case boost::json::kind::int64:
            return static_cast<double>(v.get_int64());
        case boost::json::kind::uint64:
            return static_cast<double>(v.get_uint64());
        case boost::json::kind::double_:
            return v.get_double();
        case boost::json::kind::string:
            return std::string(v.get_string());
        default:
            return std::monostate{};
    }
}

std::string asKey(const RuleValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* d = std::get_if<double>(&v)) {
        if (std::floor(*d) == *d && std::fabs(*d) < 1e15)
            return std::to_string(static_cast<long long>(*d));
    }
    return {};
}

RuleValue eval(const Expr& e, const Scope& s);

bool truthy(const RuleValue& v) {
    auto* b = std::get_if<bool>(&v);
    return b && *b;
}

// The stored value at a location (the tree after the write for newData).
boost::json::value valueOf(const RefValue& r, const Scope& s) {
    if (s.view) {
        if (!r.after) return s.view->before(r.path);
        auto* v = s.view->after(r.path);
        return v ? *v : boost::json::value(nullptr);
    }
    if (!s.data || r.after) return nullptr;
    return s.data(r.path);
}

// Kind checks and child tests without copying a large subtree.
template <class F>
auto inspect(const RefValue& r, const Scope& s, F f) {
    if (s.view && r.after) {
        static const boost::json::value none;
        auto* v = s.view->after(r.path);
        return f(v ? *v : none);
    }
    return f(valueOf(r, s));
}

const RefValue* refOf(const RuleValue& v) { return std::get_if<RefValue>(&v); }
const std::string* textOf(const RuleValue& v) { return std::get_if<std::string>(&v); }

RuleValue eval(const Expr& e, const Scope& s) {
    auto arg = [&](size_t i) { return eval(*e.args[i], s); };
    switch (e.op) {
        case Expr::Op::Literal:
            return e.literal;
        case Expr::Op::List:
            return std::monostate{};
        case Expr::Op::Auth:
            if (!s.auth.signedIn) return std::monostate{};
            return s.auth;
        case Expr::Op::AuthUid:
            if (!s.auth.signedIn) return std::monostate{};
            return s.auth.uid;
        case Expr::Op::Var: {
            auto it = s.vars.find(e.text);
            if (it == s.vars.end()) return std::monostate{};
            return it->second;
        }
        case Expr::Op::Now:
            return s.now;
        case Expr::Op::Root:
            return RefValue{Path(), false};
        case Expr::Op::Data:
            return RefValue{s.at, false};
        case Expr::Op::NewData:
            return RefValue{s.at, true};
        case Expr::Op::Child: {
            auto base = arg(0);
            auto* ref = refOf(base);
            auto rel = Path::parse(asKey(arg(1)));
            if (!ref || !rel || ref->path.depth() + rel->depth() > kMaxDepth)
                return std::monostate{};
            return RefValue{ref->path.child(*rel), ref->after};
        }
        case Expr::Op::Parent: {
            auto base = arg(0);
            auto* ref = refOf(base);
            if (!ref || ref->path.isRoot()) return std::monostate{};
            return RefValue{ref->path.parent(), ref->after};
        }
        case Expr::Op::Val: {
            auto base = arg(0);
            auto* ref = refOf(base);
            if (!ref) return std::monostate{};
            return inspect(*ref, s, [](const boost::json::value& v) { return fromJson(v); });
        }
        case Expr::Op::Exists:
        case Expr::Op::IsNumber:
        case Expr::Op::IsString:
        case Expr::Op::IsBoolean: {
            auto base = arg(0);
            auto* ref = refOf(base);
            if (!ref) return false;
            return inspect(*ref, s, [op = e.op](const boost::json::value& v) {
                switch (op) {
                    case Expr::Op::Exists:
                        return !v.is_null();
                    case Expr::Op::IsNumber:
                        return v.is_number();
                    case Expr::Op::IsString:
                        return v.is_string();
                    default:
                        return v.is_bool();
                }
            });
        }
        case Expr::Op::HasChild: {
            auto base = arg(0);
            auto* ref = refOf(base);
            auto rel = Path::parse(asKey(arg(1)));
            if (!ref || !rel || rel->isRoot()) return false;
            return inspect(*ref, s,
                           [&](const boost::json::value& v) { return lookup(v, *rel) != nullptr; });
        }
        case Expr::Op::HasChildren: {
            auto base = arg(0);
            auto* ref = refOf(base);
            if (!ref) return false;
            std::vector<std::string> names;
            if (e.args.size() > 1)
                for (auto& n : e.args[1]->args) names.push_back(asKey(eval(*n, s)));
            return inspect(*ref, s, [&](const boost::json::value& v) {
                if (!v.is_object() || v.get_object().empty()) return false;
                for (auto& n : names)
                    if (n.empty() || !v.get_object().contains(n)) return false;
                return true;
            });
        }
        case Expr::Op::Length: {
            auto v = arg(0);
            auto* t = textOf(v);
            if (!t) return std::monostate{};
            // Characters, not bytes: count the bytes that start a UTF-8 sequence.
            size_t n = 0;
            for (unsigned char c : *t) n += (c & 0xC0) != 0x80;
            return static_cast<double>(n);
        }
        case Expr::Op::Contains:
        case Expr::Op::BeginsWith:
        case Expr::Op::EndsWith: {
            auto a = arg(0), b = arg(1);
            auto *t = textOf(a), *u = textOf(b);
            if (!t || !u) return false;
            if (e.op == Expr::Op::Contains) return t->find(*u) != std::string::npos;
            if (e.op == Expr::Op::BeginsWith) return t->rfind(*u, 0) == 0;
            return t->size() >= u->size() && t->compare(t->size() - u->size(), u->size(), *u) == 0;
        }
        case Expr::Op::Lower:
        case Expr::Op::Upper: {
            auto a = arg(0);
            auto* t = textOf(a);
            if (!t) return std::monostate{};
            std::string out = *t;
            for (auto& c : out)
                c = static_cast<char>(e.op == Expr::Op::Lower
                                          ? std::tolower(static_cast<unsigned char>(c))
                                          : std::toupper(static_cast<unsigned char>(c)));
            return out;
        }
        case Expr::Op::Not:
            return !truthy(arg(0));
        case Expr::Op::Negate: {
            auto v = arg(0);
            auto* d = std::get_if<double>(&v);
            if (!d) return std::monostate{};
            return -*d;
        }
        case Expr::Op::And:
            return truthy(arg(0)) && truthy(arg(1));
        case Expr::Op::Or:
            return truthy(arg(0)) || truthy(arg(1));
        case Expr::Op::Arith: {
            auto l = arg(0), r = arg(1);
            if (e.text == "+") {
                auto *a = textOf(l), *b = textOf(r);
                if (a && b) {
                    if (a->size() + b->size() > (1u << 20)) return std::monostate{};
                    return *a + *b;
                }
            }
            auto *a = std::get_if<double>(&l), *b = std::get_if<double>(&r);
            if (!a || !b) return std::monostate{};
            double out = 0;
            switch (e.text[0]) {
                case '+':
                    out = *a + *b;
                    break;
                case '-':
                    out = *a - *b;
                    break;
                case '*':
                    out = *a * *b;
                    break;
                case '/':
                    out = *a / *b;
                    break;
                default:
                    out = std::fmod(*a, *b);
            }
            if (!std::isfinite(out)) return std::monostate{};
            return out;
        }
        case Expr::Op::Cmp: {
            auto l = arg(0), r = arg(1);
            // `auth` compares only against null.
            auto norm = [](RuleValue v) -> RuleValue {
                if (std::holds_alternative<RuleAuth>(v)) return std::string("\x01auth");
                if (std::holds_alternative<RefValue>(v)) return std::monostate{};
                return v;
            };
            l = norm(l);
            r = norm(r);
            bool same = l.index() == r.index();
            int order = 0;  // -1, 0, 1 when same kind and ordered
            if (same) {
                if (auto* a = std::get_if<bool>(&l))
                    order = *a == std::get<bool>(r) ? 0 : (*a ? 1 : -1);
                if (auto* a = std::get_if<double>(&l))
                    order = *a < std::get<double>(r) ? -1 : *a > std::get<double>(r);
                if (auto* a = std::get_if<std::string>(&l))
                    order = a->compare(std::get<std::string>(r));
                order = order < 0 ? -1 : order > 0 ? 1 : 0;
            }
            if (e.text == "==") return same && order == 0;
            if (e.text == "!=") return !(same && order == 0);
            if (!same || std::holds_alternative<std::monostate>(l)) return false;
            if (e.text == "<") return order < 0;
            if (e.text == "<=") return order <= 0;
            if (e.text == ">") return order > 0;
            return order >= 0;
        }
    }
    return std::monostate{};
}

double nowMs() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

std::shared_ptr<Expr> compileRule(const boost::json::value& v, RuleKind kind, bool* usesData,
                                  std::string* error) {
    if (v.is_bool()) {
        auto e = std::make_shared<Expr>();
        e->literal = v.get_bool();
        return e;
    }
    if (!v.is_string()) {
        if (error) *error = "a rule must be true, false or an expression text";
        return nullptr;
    }
    if (v.get_string().size() > 4096) {
        if (error) *error = "a rule longer than 4096 characters";
        return nullptr;
    }
    std::string why;
    auto e = Parser(v.get_string(), kind, usesData).parse(&why);
    if (!e && error) *error = "bad rule \"" + std::string(v.get_string()) + "\": " + why;
    return e;
}

std::shared_ptr<Rules::Node> compileNode(const boost::json::object& o, const std::string& where,
                                         size_t depth, bool* usesData, std::string* error) {
    if (depth > kMaxDepth) {
        if (error) *error = where + ": rules nested deeper than the tree can be";
        return nullptr;
    }
    auto node = std::make_shared<Rules::Node>();
    for (auto& kv : o) {
        std::string key(kv.key());
        std::string at = where + "/" + key;
        if (key == ".read" || key == ".write" || key == ".validate") {
            auto kind = key == ".read"    ? RuleKind::Read
                        : key == ".write" ? RuleKind::Write
                                          : RuleKind::Validate;
            auto e = compileRule(kv.value(), kind, usesData, error);
            if (!e) {
                if (error) *error = at + ": " + *error;
                return nullptr;
            }
            (kind == RuleKind::Read    ? node->read
             : kind == RuleKind::Write ? node->write
                                       : node->validate) = e;
            continue;
        }
        if (!key.empty() && key[0] == '.') {
            // .indexOn and the like would be silently ignored: refuse them instead.
            if (error) *error = at + ": \"" + key + "\" is not supported";
            return nullptr;
        }
        if (!kv.value().is_object()) {
            if (error) *error = at + ": expected an object of rules";
            return nullptr;
        }
        auto child = compileNode(kv.value().get_object(), at, depth + 1, usesData, error);
        if (!child) return nullptr;
        if (key.size() > 1 && key[0] == '$') {
            if (!node->wildcard.empty()) {
                if (error) *error = at + ": a level may have only one $wildcard";
                return nullptr;
            }
            node->wildcard = key;
            node->wildcardNode = child;
        } else {
            if (auto why = keyError(key)) {
                if (error) *error = at + ": " + *why;
                return nullptr;
            }
            node->children[key] = child;
        }
        node->validateBelow = node->validateBelow || child->validateBelow;
    }
    node->validateBelow = node->validateBelow || node->validate != nullptr;
    return node;
}

// The rule node for `key` under `node` (binding a wildcard), or nullptr.
const Rules::Node* step(const Rules::Node* node, const std::string& key,
                        std::map<std::string, std::string>& vars) {
    auto it = node->children.find(key);
    if (it != node->children.end()) return it->second.get();
    if (!node->wildcardNode) return nullptr;
    vars[node->wildcard] = key;
    return node->wildcardNode.get();
}
}  // namespace

std::optional<Rules> Rules::parse(const boost::json::value& document, std::string* error) {
    auto* rules = document.is_object() ? document.get_object().if_contains("rules") : nullptr;
    if (!rules || !rules->is_object()) {
        if (error) *error = "the rules document needs a \"rules\" object";
        return std::nullopt;
    }
    Rules r;
    auto root = compileNode(rules->get_object(), "rules", 0, &r.dependsOnData_, error);
    if (!root) return std::nullopt;
    r.root_ = root;
    return r;
}

std::optional<Rules> Rules::parse(std::string_view text, std::string* error) {
    boost::system::error_code ec;
    auto doc = boost::json::parse(text, ec);
    if (ec) {
        if (error) *error = "the rules are not JSON: " + ec.message();
        return std::nullopt;
    }
    return parse(doc, error);
}

const char* Rules::defaultsText() {
    // The same text as content/server/rules.json, the file operators start from.
    return R"RULES({
  "rules": {
    "Users": {"$uid": {
      ".read": "auth != null && auth.uid == $uid",
      ".write": "auth != null && auth.uid == $uid",
      "accessToken": {".validate": "newData.isString() && newData.val().length <= 64"},
      "isOnline": {".validate": "newData.isBoolean()"},
      "apppVersion": {".validate": "newData.isString() && newData.val().length <= 64"},
      "username": {".validate": "newData.isString() && newData.val().length <= 256"},
      "email": {".validate": "newData.isString() && newData.val().length <= 256"},
      "Device OS": {".validate": "newData.isString() && newData.val().length <= 256"},
      "Device Model": {".validate": "newData.isString() && newData.val().length <= 256"},
      "Device Language": {".validate": "newData.isString() && newData.val().length <= 64"},
      "ipAddress": {".validate": "newData.isString() && newData.val().length <= 64"},
      "country": {".validate": "newData.isString() && newData.val().length <= 128"},
      "latitude": {".validate": "newData.isNumber() && newData.val() >= -90 && newData.val() <= 90"},
      "longitude": {".validate": "newData.isNumber() && newData.val() >= -180 && newData.val() <= 180"},
      "spins": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0 && newData.val() <= 2147483647"},
      "tokens": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"},
      "points": {".validate": "newData.isNumber() && newData.val() >= 0"},
      "videoWatchedCount": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"},
      "spinCount": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"},
      "surveyCompletedCount": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"},
      "totalImprCount": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"},
      "totalRevenue": {".validate": "newData.isNumber() && newData.val() >= 0"},
      "surveyPointsEarned": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"},
      "surveyCPA": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"},
      "screenoutCount": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"},
      "cashoutRequest": {".validate": "newData.isBoolean()"},
      "rate": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0 && newData.val() <= 5"},
      "totalEarned": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"},
      "wheelSpinPrize": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"}
    }},
    "Settings": {"$uid": {
      ".read": "auth != null && auth.uid == $uid",
      ".write": "auth != null && auth.uid == $uid",
      "paypalEmail": {".validate": "newData.isString() && newData.val().length <= 254"}
    }},
    "History": {"$uid": {
      ".read": "auth != null && auth.uid == $uid",
      ".write": "auth != null && auth.uid == $uid",
      "$day": {"paymentAmount": {".validate": "newData.isString() && newData.val().length <= 32"}, "status": {".validate": "newData.isString() && newData.val().length <= 64"}, "totalImpr": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"}, "totalSurvey": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"}, "surveyPointsEarned": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"}, "screenoutCount": {".validate": "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"}}
    }},
    "ActivityLog": {"$uid": {
      ".read": "auth != null && auth.uid == $uid",
      ".write": "auth != null && auth.uid == $uid",
      "$day": {"$time": {".validate": "newData.isString() && newData.val().length <= 4096"}}
    }},
    "Controller": {".read": "auth != null", ".write": false},
    "FraudIps": {".read": "auth != null", ".write": false}
  }
}
)RULES";
}

const Rules& Rules::defaults() {
    static const Rules rules = [] {
        std::string error;
        auto r = parse(std::string_view(defaultsText()), &error);
        if (!r) throw std::logic_error("built-in rules: " + error);
        return *r;
    }();
    return rules;
}

bool Rules::allowed(const Path& path, const RuleAuth& auth, const RuleData& data,
                    bool write) const {
    std::map<std::string, std::string> vars;
    const Node* node = root_.get();
    Path at;
    for (size_t depth = 0;; ++depth) {
        auto& rule = write ? node->write : node->read;
        if (rule && truthy(eval(*rule, Scope{at, auth, data, vars, nullptr, nowMs()}))) return true;
        if (depth == path.depth()) return false;
        const std::string& key = path.keys()[depth];
        node = step(node, key, vars);
        if (!node) return false;
        at = at.child(key);
    }
}

bool Rules::canRead(const Path& path, const RuleAuth& auth, const RuleData& data) const {
    return allowed(path, auth, data, false);
}

bool Rules::validates() const { return root_ && root_->validateBelow; }

bool Rules::canWrite(const Path& path, const RuleAuth& auth, const RuleData& data) const {
    return allowed(path, auth, data, true);
}

}  // namespace treedb

namespace treedb {

namespace {
struct Validation {
    const WriteView& view;
    const RuleAuth& auth;
    double now;
    std::set<std::string> checked;  // locations whose rule ran (ancestors shared by changes)
    std::optional<std::string> failure;

    bool check(const Rules::Node& node, const Path& at,
               const std::map<std::string, std::string>& vars) {
        if (!node.validate || !view.existsAfter(at) || !checked.insert(at.storageKey()).second)
            return true;
        static const RuleData none;
        if (truthy(eval(*node.validate, Scope{at, auth, none, vars, &view, now}))) return true;
        failure = "Validation failed at " + at.str();
        return false;
    }
    // The rules under `node` for every value under `at` in the new data.
    bool below(const Rules::Node& node, const Path& at, const boost::json::value& value,
               std::map<std::string, std::string> vars) {
        if (!value.is_object()) return true;
        for (auto& kv : value.get_object()) {
            auto local = vars;
            auto* child = step(&node, std::string(kv.key()), local);
            if (!child || !child->validateBelow) continue;
            Path here = at.child(kv.key());
            if (!check(*child, here, local) || !below(*child, here, kv.value(), local))
                return false;
        }
        return true;
    }
};
}  // namespace

std::optional<std::string> Rules::validate(const WriteView& view, const RuleAuth& auth) const {
    if (!root_ || !root_->validateBelow) return std::nullopt;
    Validation v{view, auth, nowMs(), {}, {}};
    for (auto& changed : view.changed()) {
        std::map<std::string, std::string> vars;
        const Node* node = root_.get();
        Path at;
        for (size_t depth = 0; node; ++depth) {
            if (!node->validateBelow) break;
            if (!v.check(*node, at, vars)) return v.failure;
            if (depth == changed.depth()) {
                if (auto* value = view.after(at); value && !v.below(*node, at, *value, vars))
                    return v.failure;
                break;
            }
            node = step(node, changed.keys()[depth], vars);
            at.append(changed.keys()[depth]);
        }
    }
    return std::nullopt;
}

}  // namespace treedb
