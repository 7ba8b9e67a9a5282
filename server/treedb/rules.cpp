#include "server/treedb/rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <forward_list>
#include <set>
#include <unordered_map>

#include "server/treedb/tree_db.h"
#include "server/treedb/value_tree.h"

namespace treedb {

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
    // What a Literal is (text in `text`).
    enum class Lit : uint8_t { Null, Bool, Num, Text };
    Op op = Op::Literal;
    std::string text;  // var name, comparison or arithmetic operator, literal text
    Lit lit = Lit::Null;
    bool flag = false;  // a Bool literal
    double number = 0;  // a Num literal
    // Cmp: one of = ! < l > g (==, !=, <, <=, >, >=); Arith: + - * / %.
    char sub = 0;
    // Var: the index of its binding among the wildcards on the way to the rule, or -1.
    int slot = -1;
    std::vector<std::shared_ptr<Expr>> args;
};

namespace {
// Finds children by a view of the key, without a copy of it.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
};
}  // namespace

struct Rules::Node {
    // One test of a .validate rule made of tests of its location's new value joined by &&
    // ("newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0"): what the rule
    // tells about a value it is handed is told by these, checked in turn, without the evaluator.
    struct Check {
        enum class Kind : uint8_t { IsNumber, IsString, IsBoolean, Exists, Compare };
        enum class Side : uint8_t { Value, Length, Arithmetic };
        Kind kind = Kind::Compare;
        // Compare: the value (or its length, or it `arith` `operand`) `sub` `literal`.
        Side side = Side::Value;
        char sub = 0, arith = 0;
        const Expr* operand = nullptr;
        const Expr* literal = nullptr;
    };
    std::shared_ptr<Expr> read, write, validate;
    // The validate rule as checks, when it has that form (`validateByChecks`).
    std::vector<Check> validateChecks;
    bool validateByChecks = false;
    std::unordered_map<std::string, std::shared_ptr<Node>, KeyHash, std::equal_to<>> children;
    std::string wildcard;  // "$name" or ""
    std::shared_ptr<Node> wildcardNode;
    bool validateBelow = false;  // this node or one under it has a .validate rule
    // Every .validate rule here and below looks only at newData at or below its own location
    // (no data, root or parent()): a write's own values decide them.
    bool localBelow = true;
};

namespace {
using Expr = Rules::Expr;
using ExprPtr = std::shared_ptr<Expr>;

// Where a rule stands: some names mean something only in some kinds of rule.
enum class RuleKind { Read, Write, Validate };

// What a rule looks at besides its own location's values.
struct RuleUses {
    bool tree = false;  // data, root or parent(): beyond the written values
};

class Parser {
  public:
    // `wildcards`: the names the levels above the rule bind, outermost first.
    Parser(std::string_view s, RuleKind kind, const std::vector<std::string>& wildcards,
           bool* usesData, RuleUses* uses)
        : s_(s), kind_(kind), wildcards_(wildcards), usesData_(usesData), uses_(uses) {}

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
                auto e = make(Expr::Op::Cmp, {l, r}, o);
                e->sub = o == "=="   ? '='
                         : o == "!=" ? '!'
                         : o == "<=" ? 'l'
                         : o == ">=" ? 'g'
                                     : o[0];
                return e;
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
            l->sub = op[0];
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
            l->sub = op[0];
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
            else if (m == "parent") {
                uses_->tree = true;
                e = call(Expr::Op::Parent, e, 0);
            } else if (m == "val")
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
        auto lit = [&](Expr::Lit kind) {
            auto e = make(Expr::Op::Literal);
            e->lit = kind;
            return e;
        };
        auto flag = [&](bool b) {
            auto e = lit(Expr::Lit::Bool);
            e->flag = b;
            return e;
        };
        if (eat("true")) return flag(true);
        if (eat("false")) return flag(false);
        if (eat("null")) return lit(Expr::Lit::Null);
        if (eat("auth")) return make(Expr::Op::Auth);
        if (eat("now")) return make(Expr::Op::Now);
        if (eat("root")) {
            *usesData_ = true;
            uses_->tree = true;
            return make(Expr::Op::Root);
        }
        if (eat("data")) {
            *usesData_ = true;
            uses_->tree = true;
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
            auto e = make(Expr::Op::Var, {}, std::string(s_.substr(b, pos_ - b)));
            // The innermost level of that name binds it.
            for (size_t i = wildcards_.size(); i-- > 0;)
                if (wildcards_[i] == e->text) {
                    e->slot = static_cast<int>(i);
                    break;
                }
            return e;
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
            auto e = lit(Expr::Lit::Text);
            e->text = std::move(text);
            return e;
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
            auto e = lit(Expr::Lit::Num);
            e->number = d;
            return e;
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
    const std::vector<std::string>& wildcards_;
    bool* usesData_;
    RuleUses* uses_;
};

// The keys bound to the wildcards on the way to a rule, outermost first; they view the
// checked path's keys (or a written value's keys).
struct Bindings {
    struct Key {  // plain, so the array is not cleared each time
        const char* data;
        size_t size;
    };
    Key keys[kMaxDepth + 2];
    size_t size = 0;
    void push(std::string_view k) { keys[size++] = {k.data(), k.size()}; }
    std::string_view operator[](size_t i) const { return {keys[i].data, keys[i].size}; }
};

// A location an expression names (root, data, newData and their children and parents): the
// first `depth` keys of the checked location's path, then `extraCount` keys kept in the
// evaluation's scratch from `extraBegin`. `after`: in the tree as the write leaves it.
struct Ref {
    uint32_t depth = 0;
    uint32_t extraBegin = 0, extraCount = 0;
    bool after = false;
};

// What expressions compute with. Texts view the rule's literals, the caller's uid, the path's
// keys, the tree's values, or texts the evaluation made (kept in its scratch).
struct Val {
    enum class Kind : uint8_t { Null, Bool, Num, Text, Ref, Auth };
    Kind kind = Kind::Null;
    // Small and plain, as it is made and copied at every step of an evaluation.
    union {
        bool flag;
        double number;
        struct {
            const char* data;
            size_t size;
        } chars;
        Ref ref;
    };
    Val() : number(0) {}
    std::string_view text() const { return {chars.data, chars.size}; }

    static Val boolean(bool b) {
        Val v;
        v.kind = Kind::Bool;
        v.flag = b;
        return v;
    }
    static Val num(double d) {
        Val v;
        v.kind = Kind::Num;
        v.number = d;
        return v;
    }
    static Val str(std::string_view t) {
        Val v;
        v.kind = Kind::Text;
        v.chars = {t.data(), t.size()};
        return v;
    }
    static Val location(Ref r) {
        Val v;
        v.kind = Kind::Ref;
        v.ref = r;
        return v;
    }
};

// What one check's evaluation makes along the way; nothing is allocated unless an
// expression needs it (a child(), a computed text, a stored value read by copy).
struct Scratch {
    std::vector<std::string_view> keys;            // the extra keys of Refs
    std::forward_list<std::string> texts;          // texts made by the expression
    std::forward_list<boost::json::value> values;  // stored values read by copy
    void clear() {
        keys.clear();
        texts.clear();
        values.clear();
    }
    std::string_view keep(std::string s) { return texts.emplace_front(std::move(s)); }
};

struct Scope {
    // The rule's location is the first `depth` keys of `path` followed by those of `tail`.
    const Path& path;
    const Path* tail;
    size_t depth;
    const RuleAuth& auth;
    const Bindings& vars;
    const RuleData* data = nullptr;   // reads stored values (read and write rules)
    const WriteView* view = nullptr;  // set while a write is validated
    // The value at the rule's location as the write leaves it, once looked up.
    mutable const boost::json::value* newHere = nullptr;
    mutable bool newHereKnown = false;
    double* now;  // ms since the epoch; negative until read
    Scratch& scratch;
};

bool truthy(const Val& v) { return v.kind == Val::Kind::Bool && v.flag; }

// A stored JSON value as an expression value; a text of a value that does not outlive the
// check (`lasting` false) is copied into the scratch.
Val fromJson(const boost::json::value& v, bool lasting, Scratch& scratch) {
    switch (v.kind()) {
        case boost::json::kind::bool_:
            return Val::boolean(v.get_bool());
        case boost::json::kind::int64:
            return Val::num(static_cast<double>(v.get_int64()));
        case boost::json::kind::uint64:
            return Val::num(static_cast<double>(v.get_uint64()));
        case boost::json::kind::double_:
            return Val::num(v.get_double());
        case boost::json::kind::string: {
            std::string_view t = v.get_string();
            return Val::str(lasting ? t : scratch.keep(std::string(t)));
        }
        default:
            return {};
    }
}

// A value used as a key or relative path (child(), hasChild()): texts, and whole numbers as
// their digits; anything else is "".
std::string_view asKey(const Val& v, Scratch& scratch) {
    if (v.kind == Val::Kind::Text) return v.text();
    if (v.kind == Val::Kind::Num && std::floor(v.number) == v.number && std::fabs(v.number) < 1e15)
        return scratch.keep(std::to_string(static_cast<long long>(v.number)));
    return {};
}

// Splits a relative path as Path::parse does, appending its keys; false when it would refuse it.
bool appendKeys(std::string_view text, std::vector<std::string_view>& out, size_t* count) {
    *count = 0;
    return forEachPathKey(text,
                          [&](std::string_view part) {
                              if (keyError(part)) return false;
                              out.push_back(part);
                              ++*count;
                              return true;
                          }) &&
           *count <= kMaxDepth;
}

bool isHere(const Ref& r, const Scope& s) { return r.extraCount == 0 && r.depth == s.depth; }

// The location as a Path: `s.path` itself when it is that path, else made in `made`.
const Path& pathOf(const Ref& r, const Scope& s, std::optional<Path>& made) {
    if (!s.tail && r.extraCount == 0 && r.depth == s.path.depth()) return s.path;
    auto& head = s.path.keys();
    std::vector<std::string> keys;
    keys.reserve(r.depth + r.extraCount);
    for (size_t i = 0; i < r.depth; ++i)
        keys.push_back(i < head.size() ? head[i] : s.tail->keys()[i - head.size()]);
    for (uint32_t i = 0; i < r.extraCount; ++i) keys.emplace_back(s.scratch.keys[r.extraBegin + i]);
    return made.emplace(std::move(keys));
}

const boost::json::value kAbsent;

// locate() for all but the rule's own location after the write once it is known: looked up in
// the tree after the write, or read by copy. Kept out of line, so the evaluator stays small.
[[gnu::noinline]] const boost::json::value& locateSlowly(const Ref& r, const Scope& s,
                                                         bool& lasting) {
    lasting = true;
    if (s.view && r.after) {
        const boost::json::value* v;
        std::optional<Path> made;
        if (isHere(r, s)) {
            s.newHere = s.view->after(pathOf(r, s, made));
            s.newHereKnown = true;
            v = s.newHere;
        } else {
            v = s.view->after(pathOf(r, s, made));
        }
        return v ? *v : kAbsent;
    }
    if (!s.view && (r.after || !s.data || !*s.data)) return kAbsent;
    std::optional<Path> made;
    const Path& at = pathOf(r, s, made);
    lasting = false;
    return s.scratch.values.emplace_front(s.view ? s.view->before(at) : (*s.data)(at));
}

// The value at a location (null when absent) and whether it lasts as long as the check (sets
// `lasting`): the tree after the write is looked at in place, the rest is read by copy.
inline const boost::json::value& locate(const Ref& r, const Scope& s, bool& lasting) {
    if (s.view && r.after && s.newHereKnown && isHere(r, s)) {
        lasting = true;
        return s.newHere ? *s.newHere : kAbsent;
    }
    return locateSlowly(r, s, lasting);
}

// Runs f on the value at a location and whether that value lasts as long as the check.
template <class F>
auto inspect(const Ref& r, const Scope& s, F f) {
    bool lasting = true;
    const boost::json::value& v = locate(r, s, lasting);
    return f(v, lasting);
}

// The value under `v` at the relative keys (as lookup() with a Path).
const boost::json::value* lookupKeys(const boost::json::value& v, const std::string_view* keys,
                                     size_t n) {
    const boost::json::value* node = &v;
    for (size_t i = 0; i < n; ++i) {
        if (!node->is_object()) return nullptr;
        node = node->get_object().if_contains(keys[i]);
        if (!node) return nullptr;
    }
    return node->is_null() ? nullptr : node;
}

Val eval(const Expr& e, const Scope& s);
double nowMs();

// `auth` compares only against null; a location compares as null.
Val comparable(Val v) {
    if (v.kind == Val::Kind::Auth)
        return Val::str(
            "\x01"
            "auth");
    if (v.kind == Val::Kind::Ref) return {};
    return v;
}

// l `sub` r (a Cmp's operator), of values already made comparable.
Val compareValues(char sub, const Val& l, const Val& r) {
    bool same = l.kind == r.kind;
    int order = 0;  // -1, 0, 1 when same kind and ordered
    if (same) {
        if (l.kind == Val::Kind::Bool) order = l.flag == r.flag ? 0 : (l.flag ? 1 : -1);
        if (l.kind == Val::Kind::Num) order = l.number < r.number ? -1 : l.number > r.number;
        if (l.kind == Val::Kind::Text) order = l.text().compare(r.text());
        order = order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    switch (sub) {
        case '=':
            return Val::boolean(same && order == 0);
        case '!':
            return Val::boolean(!(same && order == 0));
        default:
            break;
    }
    if (!same || l.kind == Val::Kind::Null) return Val::boolean(false);
    switch (sub) {
        case '<':
            return Val::boolean(order < 0);
        case 'l':
            return Val::boolean(order <= 0);
        case '>':
            return Val::boolean(order > 0);
        default:
            return Val::boolean(order >= 0);
    }
}

Val compare(const Expr& e, const Scope& s) {
    return compareValues(e.sub, comparable(eval(*e.args[0], s)), comparable(eval(*e.args[1], s)));
}

[[gnu::noinline]] Val joined(const Val& l, const Val& r, Scratch& scratch) {
    if (l.chars.size + r.chars.size > (1u << 20)) return {};
    std::string text;
    text.reserve(l.chars.size + r.chars.size);
    text.append(l.text()).append(r.text());
    return Val::str(scratch.keep(std::move(text)));
}

// l `sub` r (an Arith's operator).
Val arithmeticOf(char sub, const Val& l, const Val& r, Scratch& scratch) {
    if (sub == '+' && l.kind == Val::Kind::Text && r.kind == Val::Kind::Text)
        return joined(l, r, scratch);
    if (l.kind != Val::Kind::Num || r.kind != Val::Kind::Num) return {};
    double a = l.number, b = r.number, out = 0;
    switch (sub) {
        case '+':
            out = a + b;
            break;
        case '-':
            out = a - b;
            break;
        case '*':
            out = a * b;
            break;
        case '/':
            out = a / b;
            break;
        default:
            // "x % 1 == 0", the usual test for a whole number, without fmod's loop: the same
            // result, the sign of a zero included.
            out =
                b == 1 && std::isfinite(a) ? std::copysign(a - std::trunc(a), a) : std::fmod(a, b);
    }
    if (!std::isfinite(out)) return {};
    return Val::num(out);
}

Val arithmetic(const Expr& e, const Scope& s) {
    return arithmeticOf(e.sub, eval(*e.args[0], s), eval(*e.args[1], s), s.scratch);
}

// A text's length in characters, not bytes: the bytes that start a UTF-8 sequence.
Val lengthOf(const Val& v) {
    if (v.kind != Val::Kind::Text) return {};
    size_t n = 0;
    for (unsigned char c : v.text()) n += (c & 0xC0) != 0x80;
    return Val::num(static_cast<double>(n));
}

Val literal(const Expr& e) {
    switch (e.lit) {
        case Expr::Lit::Bool:
            return Val::boolean(e.flag);
        case Expr::Lit::Num:
            return Val::num(e.number);
        case Expr::Lit::Text:
            return Val::str(e.text);
        default:
            return {};
    }
}

// The checks a validate rule's expression comes to, when it has their form (false when not).
bool asChecks(const Expr& e, std::vector<Rules::Node::Check>& out) {
    using Check = Rules::Node::Check;
    if (e.op == Expr::Op::And) return asChecks(*e.args[0], out) && asChecks(*e.args[1], out);
    auto isNewData = [](const Expr& x) { return x.op == Expr::Op::NewData; };
    auto isNewValue = [&](const Expr& x) { return x.op == Expr::Op::Val && isNewData(*x.args[0]); };
    auto isLiteral = [](const Expr& x) { return x.op == Expr::Op::Literal; };
    Check c;
    switch (e.op) {
        case Expr::Op::IsNumber:
        case Expr::Op::IsString:
        case Expr::Op::IsBoolean:
        case Expr::Op::Exists:
            if (!isNewData(*e.args[0])) return false;
            c.kind = e.op == Expr::Op::IsNumber   ? Check::Kind::IsNumber
                     : e.op == Expr::Op::IsString ? Check::Kind::IsString
                     : e.op == Expr::Op::Exists   ? Check::Kind::Exists
                                                  : Check::Kind::IsBoolean;
            out.push_back(c);
            return true;
        case Expr::Op::Cmp: {
            const Expr& l = *e.args[0];
            if (!isLiteral(*e.args[1])) return false;
            c.sub = e.sub;
            c.literal = e.args[1].get();
            if (isNewValue(l)) {
                c.side = Check::Side::Value;
            } else if (l.op == Expr::Op::Length && isNewValue(*l.args[0])) {
                c.side = Check::Side::Length;
            } else if (l.op == Expr::Op::Arith && isNewValue(*l.args[0]) && isLiteral(*l.args[1])) {
                c.side = Check::Side::Arithmetic;
                c.arith = l.sub;
                c.operand = l.args[1].get();
            } else {
                return false;
            }
            out.push_back(c);
            return true;
        }
        default:
            return false;
    }
}

// What the checks tell of `v`, the value at the rule's location after the write (null: absent),
// as the evaluator would tell it.
bool passesChecks(const std::vector<Rules::Node::Check>& checks, const boost::json::value& v,
                  Scratch& scratch) {
    using Check = Rules::Node::Check;
    const Val value = fromJson(v, true, scratch);
    for (auto& c : checks) {
        switch (c.kind) {
            case Check::Kind::IsNumber:
                if (!v.is_number()) return false;
                continue;
            case Check::Kind::IsString:
                if (!v.is_string()) return false;
                continue;
            case Check::Kind::IsBoolean:
                if (!v.is_bool()) return false;
                continue;
            case Check::Kind::Exists:
                if (v.is_null()) return false;
                continue;
            case Check::Kind::Compare:
                break;
        }
        Val l = value;
        if (c.side == Check::Side::Length) l = lengthOf(l);
        if (c.side == Check::Side::Arithmetic)
            l = arithmeticOf(c.arith, l, literal(*c.operand), scratch);
        const Expr& r = *c.literal;
        if (l.kind != Val::Kind::Num || r.lit != Expr::Lit::Num) {
            if (!truthy(compareValues(c.sub, l, literal(r)))) return false;
            continue;
        }
        // Two numbers (never NaN: neither JSON nor the rules make one), as compareValues().
        const double a = l.number, b = r.number;
        const bool holds = c.sub == '='   ? a == b
                           : c.sub == '!' ? a != b
                           : c.sub == '<' ? a < b
                           : c.sub == 'l' ? a <= b
                           : c.sub == '>' ? a > b
                                          : a >= b;
        if (!holds) return false;
    }
    return true;
}

// The evaluator's rarer steps, out of line: its own frame stays small for the common ones.
[[gnu::noinline]] Val evalChild(const Expr& e, const Scope& s) {
    Val base = eval(*e.args[0], s);
    if (base.kind != Val::Kind::Ref) return {};
    Val name = eval(*e.args[1], s);
    Ref r = base.ref;
    auto& keys = s.scratch.keys;
    // The new keys go after a copy of the base's own, unless those end the scratch.
    if (r.extraCount && r.extraBegin + r.extraCount != keys.size()) {
        size_t from = keys.size();
        for (uint32_t i = 0; i < r.extraCount; ++i) keys.push_back(keys[r.extraBegin + i]);
        r.extraBegin = static_cast<uint32_t>(from);
    } else if (!r.extraCount) {
        r.extraBegin = static_cast<uint32_t>(keys.size());
    }
    size_t added = 0;
    if (!appendKeys(asKey(name, s.scratch), keys, &added) ||
        r.depth + r.extraCount + added > kMaxDepth)
        return {};
    r.extraCount += static_cast<uint32_t>(added);
    return Val::location(r);
}

[[gnu::noinline]] Val evalHasChild(const Expr& e, const Scope& s) {
    Val base = eval(*e.args[0], s);
    if (base.kind != Val::Kind::Ref) return Val::boolean(false);
    Val name = eval(*e.args[1], s);
    auto& keys = s.scratch.keys;
    size_t from = keys.size(), added = 0;
    if (!appendKeys(asKey(name, s.scratch), keys, &added) || added == 0) return Val::boolean(false);
    return Val::boolean(inspect(base.ref, s, [&](const boost::json::value& v, bool) {
        return lookupKeys(v, keys.data() + from, added) != nullptr;
    }));
}

[[gnu::noinline]] Val evalHasChildren(const Expr& e, const Scope& s) {
    Val base = eval(*e.args[0], s);
    if (base.kind != Val::Kind::Ref) return Val::boolean(false);
    std::vector<std::string_view> names;
    if (e.args.size() > 1) {
        names.reserve(e.args[1]->args.size());
        for (auto& n : e.args[1]->args) names.push_back(asKey(eval(*n, s), s.scratch));
    }
    return Val::boolean(inspect(base.ref, s, [&](const boost::json::value& v, bool) {
        if (!v.is_object() || v.get_object().empty()) return false;
        for (auto& n : names)
            if (n.empty() || !v.get_object().contains(n)) return false;
        return true;
    }));
}

[[gnu::noinline]] Val evalCase(const Expr& e, const Scope& s) {
    Val a = eval(*e.args[0], s);
    if (a.kind != Val::Kind::Text) return {};
    std::string out(a.text());
    for (auto& c : out)
        c = static_cast<char>(e.op == Expr::Op::Lower
                                  ? std::tolower(static_cast<unsigned char>(c))
                                  : std::toupper(static_cast<unsigned char>(c)));
    return Val::str(s.scratch.keep(std::move(out)));
}

Val eval(const Expr& e, const Scope& s) {
    auto arg = [&](size_t i) { return eval(*e.args[i], s); };
    switch (e.op) {
        case Expr::Op::Literal:
            return literal(e);
        case Expr::Op::List:
            return {};
        case Expr::Op::Auth: {
            if (!s.auth.signedIn) return {};
            Val v;
            v.kind = Val::Kind::Auth;
            return v;
        }
        case Expr::Op::AuthUid:
            if (!s.auth.signedIn) return {};
            return Val::str(s.auth.uid);
        case Expr::Op::Var:
            if (e.slot < 0 || static_cast<size_t>(e.slot) >= s.vars.size) return {};
            return Val::str(s.vars[static_cast<size_t>(e.slot)]);
        case Expr::Op::Now:
            // Read once per check, and only by rules that use it.
            if (*s.now < 0) *s.now = nowMs();
            return Val::num(*s.now);
        case Expr::Op::Root:
            return Val::location(Ref{0, 0, 0, false});
        case Expr::Op::Data:
            return Val::location(Ref{static_cast<uint32_t>(s.depth), 0, 0, false});
        case Expr::Op::NewData:
            return Val::location(Ref{static_cast<uint32_t>(s.depth), 0, 0, true});
        case Expr::Op::Child:
            return evalChild(e, s);
        case Expr::Op::Parent: {
            Val base = arg(0);
            if (base.kind != Val::Kind::Ref) return {};
            Ref r = base.ref;
            if (r.extraCount)
                --r.extraCount;
            else if (r.depth)
                --r.depth;
            else
                return {};
            return Val::location(r);
        }
        case Expr::Op::Val: {
            Val base = arg(0);
            if (base.kind != Val::Kind::Ref) return {};
            return inspect(base.ref, s, [&](const boost::json::value& v, bool lasting) {
                return fromJson(v, lasting, s.scratch);
            });
        }
        case Expr::Op::Exists:
        case Expr::Op::IsNumber:
        case Expr::Op::IsString:
        case Expr::Op::IsBoolean: {
            Val base = arg(0);
            if (base.kind != Val::Kind::Ref) return Val::boolean(false);
            return Val::boolean(
                inspect(base.ref, s, [op = e.op](const boost::json::value& v, bool) {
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
                }));
        }
        case Expr::Op::HasChild:
            return evalHasChild(e, s);
        case Expr::Op::HasChildren:
            return evalHasChildren(e, s);
        case Expr::Op::Length:
            return lengthOf(arg(0));
        case Expr::Op::Contains:
        case Expr::Op::BeginsWith:
        case Expr::Op::EndsWith: {
            Val a = arg(0), b = arg(1);
            if (a.kind != Val::Kind::Text || b.kind != Val::Kind::Text) return Val::boolean(false);
            std::string_view t = a.text(), u = b.text();
            if (e.op == Expr::Op::Contains)
                return Val::boolean(t.find(u) != std::string_view::npos);
            if (e.op == Expr::Op::BeginsWith) return Val::boolean(t.substr(0, u.size()) == u);
            return Val::boolean(t.size() >= u.size() && t.substr(t.size() - u.size()) == u);
        }
        case Expr::Op::Lower:
        case Expr::Op::Upper:
            return evalCase(e, s);
        case Expr::Op::Not:
            return Val::boolean(!truthy(arg(0)));
        case Expr::Op::Negate: {
            Val v = arg(0);
            if (v.kind != Val::Kind::Num) return {};
            return Val::num(-v.number);
        }
        case Expr::Op::And:
            return Val::boolean(truthy(arg(0)) && truthy(arg(1)));
        case Expr::Op::Or:
            return Val::boolean(truthy(arg(0)) || truthy(arg(1)));
        case Expr::Op::Arith:
            return arithmetic(e, s);
        case Expr::Op::Cmp:
            return compare(e, s);
    }
    return {};
}

double nowMs() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

std::shared_ptr<Expr> compileRule(const boost::json::value& v, RuleKind kind,
                                  const std::vector<std::string>& wildcards, bool* usesData,
                                  RuleUses* uses, std::string* error) {
    if (v.is_bool()) {
        auto e = std::make_shared<Expr>();
        e->lit = Expr::Lit::Bool;
        e->flag = v.get_bool();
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
    auto e = Parser(v.get_string(), kind, wildcards, usesData, uses).parse(&why);
    if (!e && error) *error = "bad rule \"" + std::string(v.get_string()) + "\": " + why;
    return e;
}

// `wildcards`: the names bound on the way to this level, outermost first.
std::shared_ptr<Rules::Node> compileNode(const boost::json::object& o, const std::string& where,
                                         size_t depth, std::vector<std::string>& wildcards,
                                         bool* usesData, std::string* error) {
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
            RuleUses uses;
            auto e = compileRule(kv.value(), kind, wildcards, usesData, &uses, error);
            if (!e) {
                if (error) *error = at + ": " + *error;
                return nullptr;
            }
            (kind == RuleKind::Read    ? node->read
             : kind == RuleKind::Write ? node->write
                                       : node->validate) = e;
            if (kind == RuleKind::Validate) {
                node->validateChecks.clear();
                node->validateByChecks = asChecks(*e, node->validateChecks);
            }
            if (kind == RuleKind::Validate && uses.tree) node->localBelow = false;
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
        bool wildcard = key.size() > 1 && key[0] == '$';
        if (wildcard) wildcards.push_back(key);
        auto child =
            compileNode(kv.value().get_object(), at, depth + 1, wildcards, usesData, error);
        if (wildcard) wildcards.pop_back();
        if (!child) return nullptr;
        if (wildcard) {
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
        node->localBelow = node->localBelow && child->localBelow;
    }
    node->validateBelow = node->validateBelow || node->validate != nullptr;
    return node;
}

// The rule node for `key` under `node` (binding a wildcard), or nullptr.
const Rules::Node* step(const Rules::Node* node, std::string_view key, Bindings& vars) {
    if (!node->children.empty())
        if (auto it = node->children.find(key); it != node->children.end()) return it->second.get();
    if (!node->wildcardNode) return nullptr;
    vars.push(key);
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
    std::vector<std::string> wildcards;
    auto root = compileNode(rules->get_object(), "rules", 0, wildcards, &r.dependsOnData_, error);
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
    Bindings vars;
    Scratch scratch;
    double now = -1;
    const Node* node = root_.get();
    for (size_t depth = 0;; ++depth) {
        auto& rule = write ? node->write : node->read;
        if (rule) {
            Scope s{path,    nullptr, depth, auth, vars,   &data,
                    nullptr, nullptr, false, &now, scratch};
            bool ok = truthy(eval(*rule, s));
            scratch.clear();
            if (ok) return true;
        }
        if (depth == path.depth()) return false;
        node = step(node, path.keys()[depth], vars);
        if (!node) return false;
    }
}

bool Rules::canRead(const Path& path, const RuleAuth& auth, const RuleData& data) const {
    return allowed(path, auth, data, false);
}

bool Rules::validates() const { return root_ && root_->validateBelow; }

bool Rules::canWrite(const Path& path, const RuleAuth& auth, const RuleData& data) const {
    return allowed(path, auth, data, true);
}

bool Rules::canWriteAll(const Path& base, const std::vector<UpdateEntry>& entries,
                        const RuleAuth& auth, const RuleData& data) const {
    // A rule that allows the base allows everything under it.
    if (allowed(base, auth, data, true)) return true;
    for (auto& e : entries)
        if (!allowed(base.child(e.relative), auth, data, true)) return false;
    return true;
}

}  // namespace treedb

namespace treedb {

namespace {
struct Validation {
    const WriteView* view;
    const RuleAuth& auth;
    double now = -1;  // read when a rule first uses it
    // Set when the changed paths overlap or are out of order: then a location can be reached
    // twice and every location checked is remembered, so its rule runs once.
    bool rememberAll = false;
    std::set<std::string> checked;
    Scratch scratch;
    std::optional<std::string> failure;

    bool firstVisit(const Path& at) {
        return !rememberAll || checked.insert(at.storageKey()).second;
    }
    // Runs node's rule at `at` (followed by `tail` when set); `value` is the value there after
    // the write when `known`.
    bool run(const Rules::Node& node, const Path& at, const Bindings& vars,
             const boost::json::value* value, bool known, const Path* tail = nullptr) {
        bool ok;
        if (known && node.validateByChecks) {
            ok = passesChecks(node.validateChecks, value ? *value : kAbsent, scratch);
        } else {
            size_t depth = at.depth() + (tail ? tail->depth() : 0);
            Scope s{at, tail, depth, auth, vars, nullptr, view, value, known, &now, scratch};
            ok = truthy(eval(*node.validate, s));
        }
        scratch.clear();
        if (!ok) failure = "Validation failed at " + (tail ? at.child(*tail) : at).str();
        return ok;
    }
    // The rules under `node` for every value under `at` in the new data.
    bool below(const Rules::Node& node, const Path& at, const boost::json::value& value,
               Bindings& vars) {
        if (!value.is_object()) return true;
        for (auto& kv : value.get_object()) {
            size_t bound = vars.size;
            auto* child = step(&node, kv.key(), vars);
            if (child && child->validateBelow) {
                Path here = at.child(kv.key());
                if (child->validate && !kv.value().is_null() && firstVisit(here) &&
                    !run(*child, here, vars, &kv.value(), true))
                    return false;
                if (!below(*child, here, kv.value(), vars)) return false;
            }
            vars.size = bound;
        }
        return true;
    }
};

// The tree as one write leaves it at and below the path it writes (`at`, then `tail` when
// set); it knows nothing else, so it serves only rules that look nowhere else.
class WrittenValue : public WriteView {
  public:
    WrittenValue(const Path& at, const Path* tail, const boost::json::value& value)
        : at_(at), tail_(tail), value_(value) {}
    const boost::json::value* after(const Path& p) const override {
        auto& head = at_.keys();
        size_t depth = head.size() + (tail_ ? tail_->depth() : 0);
        if (p.depth() < depth) return nullptr;
        for (size_t i = 0; i < depth; ++i)
            if (p.keys()[i] != (i < head.size() ? head[i] : tail_->keys()[i - head.size()]))
                return nullptr;
        const boost::json::value* v = &value_;
        for (size_t k = depth; v && k < p.depth(); ++k)
            v = v->is_object() ? v->get_object().if_contains(p.keys()[k]) : nullptr;
        return v && !v->is_null() ? v : nullptr;
    }
    bool existsAfter(const Path& p) const override { return after(p) != nullptr; }
    boost::json::value before(const Path&) const override { return nullptr; }
    const std::vector<Path>& changed() const override {
        static const std::vector<Path> none;
        return none;
    }

  private:
    const Path& at_;
    const Path* tail_;
    const boost::json::value& value_;
};

// Follows `keys` down from `node` (nullptr once no rule lies below); false when a .validate
// rule above their end would run, which needs the tree.
bool descend(const Rules::Node*& node, const std::vector<std::string>& keys, Bindings& vars) {
    for (auto& k : keys) {
        if (!node || !node->validateBelow) {
            node = nullptr;
            return true;
        }
        if (node->validate) return false;
        node = step(node, k, vars);
    }
    return true;
}

// The early check at one written location (`at`, then `tail` when set) whose rule node is
// `node`; its whole path is made only when there are values under it to check.
bool passesAt(const Rules::Node* node, const Path& at, const Path* tail,
              const boost::json::value& value, Bindings& vars, Validation& v) {
    if (!node || !node->validateBelow || value.is_null()) return true;
    if (!node->localBelow) return false;
    WrittenValue view(at, tail, value);
    v.view = &view;
    if (node->validate && !v.run(*node, at, vars, &value, true, tail)) return false;
    if (!value.is_object()) return true;
    if (!tail) return v.below(*node, at, value, vars);
    Path full = at.child(*tail);
    return v.below(*node, full, value, vars);
}
}  // namespace

std::optional<std::string> Rules::validate(const WriteView& view, const RuleAuth& auth) const {
    if (!root_ || !root_->validateBelow) return std::nullopt;
    auto& changed = view.changed();
    Validation v{&view, auth};
    // How many leading keys a changed path shares with the one before it.
    auto sharedKeys = [&](size_t i) {
        if (i == 0) return size_t{0};
        auto &a = changed[i - 1].keys(), &b = changed[i].keys();
        size_t n = 0;
        while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
        return n;
    };
    for (size_t i = 1; i < changed.size() && !v.rememberAll; ++i) {
        size_t n = sharedKeys(i);
        auto &a = changed[i - 1].keys(), &b = changed[i].keys();
        if (n == a.size() || n == b.size() || !(a[n] < b[n])) v.rememberAll = true;
    }
    for (size_t i = 0; i < changed.size(); ++i) {
        const Path& c = changed[i];
        // Sorted and apart, the levels above this path and the one before were checked with
        // the one before.
        size_t shared = v.rememberAll ? 0 : sharedKeys(i);
        Bindings vars;
        const Node* node = root_.get();
        for (size_t depth = 0; node && node->validateBelow; ++depth) {
            if (depth == c.depth()) {
                const boost::json::value* value = view.after(c);
                if (!value) break;
                if (node->validate && v.firstVisit(c) && !v.run(*node, c, vars, value, true))
                    return v.failure;
                if (!v.below(*node, c, *value, vars)) return v.failure;
                break;
            }
            if (node->validate && depth >= shared) {
                Path at(std::vector<std::string>(c.keys().begin(),
                                                 c.keys().begin() + static_cast<long>(depth)));
                if (view.existsAfter(at) && v.firstVisit(at) &&
                    !v.run(*node, at, vars, nullptr, false))
                    return v.failure;
            }
            node = step(node, c.keys()[depth], vars);
        }
    }
    return std::nullopt;
}

bool Rules::passesOnWrittenValues(const Path& at, const boost::json::value& value,
                                  const RuleAuth& auth) const {
    if (!validates()) return true;
    Bindings vars;
    const Node* node = root_.get();
    if (!descend(node, at.keys(), vars)) return false;
    Validation v{nullptr, auth};
    return passesAt(node, at, nullptr, value, vars, v);
}

bool Rules::passesOnWrittenValues(const Path& base, const std::vector<UpdateEntry>& entries,
                                  const RuleAuth& auth) const {
    if (!validates()) return true;
    // Entries in order and none inside another, as prepareUpdate() makes them.
    for (size_t i = 1; i < entries.size(); ++i)
        if (!(entries[i - 1].relative < entries[i].relative) ||
            entries[i - 1].relative.isPrefixOf(entries[i].relative))
            return false;
    Bindings vars;
    const Node* top = root_.get();
    if (!descend(top, base.keys(), vars)) return false;
    if (!top) return true;
    Validation v{nullptr, auth};
    for (auto& e : entries) {
        const Node* node = top;
        size_t bound = vars.size;
        if (!descend(node, e.relative.keys(), vars)) return false;
        if (!passesAt(node, base, &e.relative, e.value, vars, v)) return false;
        vars.size = bound;
    }
    return true;
}

}  // namespace treedb
