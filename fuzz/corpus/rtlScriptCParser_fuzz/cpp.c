/* A recursive factorial, then a loop adding to R five times. */
0int Fact(int n) { if (n <= 1) return 1; return n * Fact(n - 1); }
Variant R;
{ for (int i = 0; i < 5; i++) R += Fact(i) % 7 ? 1 : 2; }
