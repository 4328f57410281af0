// The core operators' catalog rows, in the order get_operators lists them.
#include <iterator>

#include "expr/registry.h"

namespace vorn::expr {

namespace {

// Each row holds four strings: the operator's name as written in expressions, a group (arithmetic,
// logical, ts, pair, shift, cs, special), a finer tag (transform, overlap, volatility, statistic,
// cross_section) and a usage line that starts with the call signature and describes the result in
// Chinese. Greater and Less sit in the arithmetic group, matching their place in ArithOp. The
// usage lines are text only; nothing in this table enforces what they state. Row order is the
// listing order, so inserting a row in the middle reorders that listing.
constexpr CatalogRow kCoreRows[] = {
    {"Add", "arithmetic", "transform", "Add($a, $b): 加法 a + b"},
    {"Sub", "arithmetic", "transform", "Sub($a, $b): 减法 a - b"},
    {"Mul", "arithmetic", "transform", "Mul($a, $b): 乘法 a * b"},
    {"Div", "arithmetic", "transform", "Div($a, $b): 除法 a / b, 除数为0时为 ±inf, 0/0 为 NaN"},
    {"Power", "arithmetic", "transform", "Power($a, $b): 幂运算 a ** b"},
    {"Mod", "arithmetic", "transform", "Mod($a, $b): 取模 (暂不支持)"},
    {"Abs", "arithmetic", "transform", "Abs($x): 绝对值"},
    {"Log", "arithmetic", "transform", "Log($x): 自然对数, x=0 为 -inf, x<0 为 NaN"},
    {"Log1p", "arithmetic", "transform", "Log1p($x): ln(1+x), x=-1 为 -inf, x<-1 为 NaN"},
    {"Exp", "arithmetic", "transform", "Exp($x): 指数函数 e^x"},
    {"Sign", "arithmetic", "transform", "Sign($x): 符号函数 -1/0/1, NaN 保持 NaN"},
    {"Sqrt", "arithmetic", "transform", "Sqrt($x): 平方根, x<0 为 NaN"},
    {"Negate", "arithmetic", "transform", "Negate($x): 取负 (暂不支持, 请写 -$x)"},
    {"Gt", "logical", "transform", "Gt($a, $b): 大于 a > b"},
    {"Ge", "logical", "transform", "Ge($a, $b): 大于等于 a >= b"},
    {"Lt", "logical", "transform", "Lt($a, $b): 小于 a < b"},
    {"Le", "logical", "transform", "Le($a, $b): 小于等于 a <= b"},
    {"Eq", "logical", "transform", "Eq($a, $b): 等于 a == b"},
    {"Ne", "logical", "transform", "Ne($a, $b): 不等于 a != b"},
    {"Greater", "arithmetic", "transform", "Greater($a, $b): 逐元素取较大值, 忽略单侧 NaN"},
    {"Less", "arithmetic", "transform", "Less($a, $b): 逐元素取较小值, 忽略单侧 NaN"},
    {"And", "logical", "transform", "And($a, $b): 逻辑与 a & b"},
    {"Or", "logical", "transform", "Or($a, $b): 逻辑或 a | b"},
    {"Not", "logical", "transform", "Not($x): 逻辑非 ~x"},
    {"If", "logical", "transform", "If($cond, $a, $b): 条件选择, 条件为真取 a 否则取 b"},
    {"Mean", "ts", "overlap", "Mean($x, window): 滚动均值"},
    {"Sum", "ts", "transform", "Sum($x, window): 滚动求和"},
    {"Std", "ts", "volatility", "Std($x, window): 滚动标准差(ddof=1)"},
    {"Var", "ts", "volatility", "Var($x, window): 滚动方差(ddof=1)"},
    {"Max", "ts", "transform", "Max($x, window): 滚动最大值"},
    {"Min", "ts", "transform", "Min($x, window): 滚动最小值"},
    {"Count", "ts", "transform", "Count($x, window): 滚动非空值计数"},
    {"Rank", "ts", "statistic", "Rank($x, window): 滚动排名 [0,1]"},
    {"Med", "ts", "statistic", "Med($x, window): 滚动中位数"},
    {"Quantile", "ts", "statistic", "Quantile($x, window, q): 滚动分位数, q∈[0,1]"},
    {"Skew", "ts", "statistic", "Skew($x, window): 滚动偏度, window=0 或 >=3"},
    {"Kurt", "ts", "statistic", "Kurt($x, window): 滚动超额峰度"},
    {"Mad", "ts", "statistic", "Mad($x, window): 滚动平均绝对偏差(相对均值)"},
    {"IdxMax", "ts", "transform", "IdxMax($x, window): 窗口内最大值的位置(1起)"},
    {"IdxMin", "ts", "transform", "IdxMin($x, window): 窗口内最小值的位置(1起)"},
    {"Slope", "ts", "statistic", "Slope($x, window): 对时间线性回归的斜率"},
    {"Rsquare", "ts", "statistic", "Rsquare($x, window): 对时间线性回归的 R²"},
    {"Resi", "ts", "statistic", "Resi($x, window): 对时间线性回归的残差"},
    {"EMA", "ts", "overlap", "EMA($x, n): 指数移动平均, α=2/(n+1)"},
    {"WMA", "ts", "overlap", "WMA($x, window): 线性加权移动平均"},
    {"Corr", "pair", "statistic", "Corr($x, $y, window): 滚动相关系数"},
    {"Cov", "pair", "statistic", "Cov($x, $y, window): 滚动协方差"},
    {"Ref", "shift", "transform", "Ref($x, n): n 期前的值, n<0 取未来值"},
    {"Delta", "shift", "transform", "Delta($x, n): 当前值减 n 期前的值"},
    {"CSRank", "cs", "cross_section", "CSRank($x): 截面排名 (0,1]"},
    {"CSZscore", "cs", "cross_section", "CSZscore($x): 截面标准化 (x-均值)/标准差"},
    {"CSMean", "cs", "cross_section", "CSMean($x): 截面均值"},
    {"CSStd", "cs", "cross_section", "CSStd($x): 截面标准差(ddof=1)"},
    {"CSMedian", "cs", "cross_section", "CSMedian($x): 截面中位数"},
    {"CSSkew", "cs", "cross_section", "CSSkew($x): 截面偏度"},
    {"CSKurt", "cs", "cross_section", "CSKurt($x): 截面超额峰度"},
    {"CSScale", "cs", "cross_section", "CSScale($x, target_sum): 截面归一化"},
    {"Feature", "special", "transform", "Feature('field'): 按名称读取字段"},
    {"PFeature", "special", "transform", "PFeature('field'): 按名称读取字段"},
    {"Rolling", "ts", "transform",
     "Rolling($x, window, 'func'): 通用滚动统计, 0<window<1 时为 EMA"},
    {"TResample", "ts", "transform", "TResample($x, 'freq', 'func'): 按日历周期重采样聚合"},
    {"ChangeInstrument", "special", "transform",
     "ChangeInstrument('symbol', $x): 在指定标的上计算表达式"},
    {"Mask", "special", "transform", "Mask($x, 'symbol'): 用指定标的的日期掩码过滤"},
};
// Pins the row count at 63, so adding or removing an operator fails to compile until this number
// changes with it.
static_assert(std::size(kCoreRows) == 63);

}  // namespace

// The span views the static array, so it stays valid for the whole program and needs no copy;
// callers see the rows in declaration order.
std::span<const CatalogRow> core_catalog() { return kCoreRows; }

}  // namespace vorn::expr
