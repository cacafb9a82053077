1function F(Result) { Result = [1, 2][0] / 2; }
var R = "a\tb"; try { F(R); } catch (e) { R = null; } finally { R += 1; }
while (R < 10) { R *= 2; }
