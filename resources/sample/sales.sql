-- The sample sales database of the workbench, built by the sqlite3 shell:
--   sqlite3 sales.db < sales.sql
-- Every value comes from the row numbers through a fixed hash (two multiplications modulo the
-- prime 4294967291, then the remainder by the number of choices), so the file's content is the
-- same on every run. Texts carry accents; some cells are NULL (segments, ship dates, discounts).
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
BEGIN;

-- The row numbers 1 .. 40000 that every table is made from.
CREATE TEMP VIEW seq AS
  WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 40000)
  SELECT n FROM s;

CREATE TABLE regions (
  region_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  country TEXT NOT NULL
);
INSERT INTO regions VALUES
  (1, 'Île-de-France', 'France'),
  (2, 'Bayern', 'Deutschland'),
  (3, 'Andalucía', 'España'),
  (4, 'Łódzkie', 'Polska'),
  (5, 'Zürich', 'Schweiz'),
  (6, 'São Paulo', 'Brasil'),
  (7, 'Småland', 'Sverige'),
  (8, 'Nordrhein-Westfalen', 'Deutschland');

CREATE TEMP TABLE first_names (i INTEGER PRIMARY KEY, name TEXT);
INSERT INTO first_names(name) VALUES
  ('José'), ('Zoë'), ('Jürgen'), ('Françoise'), ('Søren'), ('Ángel'), ('Chloé'), ('Mikuláš'),
  ('Noémie'), ('Łukasz'), ('Inês'), ('Björn'), ('Renée'), ('Dvořák'), ('Ana'), ('Oliver');
CREATE TEMP TABLE last_names (i INTEGER PRIMARY KEY, name TEXT);
INSERT INTO last_names(name) VALUES
  ('Müller'), ('García'), ('Lefèvre'), ('Nowak'), ('Öberg'), ('Gonçalves'), ('Schäfer'),
  ('Núñez'), ('Håkansson'), ('Dubois'), ('Kowalczyk'), ('Brontë'), ('Smith'), ('Ferreira');
CREATE TEMP TABLE cities (i INTEGER PRIMARY KEY, region_id INTEGER, name TEXT);
INSERT INTO cities(region_id, name) VALUES
  (1, 'Paris'), (1, 'Créteil'), (2, 'München'), (2, 'Nürnberg'), (3, 'Sevilla'), (3, 'Málaga'),
  (4, 'Łódź'), (4, 'Piotrków'), (5, 'Zürich'), (5, 'Winterthur'), (6, 'São Paulo'),
  (6, 'Ribeirão Preto'), (7, 'Växjö'), (7, 'Jönköping'), (8, 'Köln'), (8, 'Düsseldorf');

CREATE TABLE customers (
  customer_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  city TEXT NOT NULL,
  region_id INTEGER NOT NULL REFERENCES regions,
  segment TEXT,
  since DATE NOT NULL
);
INSERT INTO customers
  SELECT n,
         (SELECT name FROM first_names WHERE i = 1 + (((n + 7919) * 2654435761 % 4294967291) * 40503 % 4294967291) % 16) || ' ' ||
           (SELECT name FROM last_names WHERE i = 1 + (((n + 4726) * 2654435761 % 4294967291) * 40503 % 4294967291) % 14),
         c.name, c.region_id,
         CASE (((n + 31) * 2654435761 % 4294967291) * 40503 % 4294967291) % 7 WHEN 0 THEN NULL WHEN 1 THEN 'Small business' WHEN 2 THEN 'Consumer'
           WHEN 3 THEN 'Consumer' WHEN 4 THEN 'Corporate' WHEN 5 THEN 'Public sector'
           ELSE 'Corporate' END,
         date('2015-01-01', '+' || ((((n + 56132) * 2654435761 % 4294967291) * 40503 % 4294967291) % 2922) || ' days')
  FROM seq JOIN cities c ON c.i = 1 + (((seq.n + 40503) * 2654435761 % 4294967291) * 40503 % 4294967291) % 16
  WHERE n <= 2000;

CREATE TABLE products (
  product_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  category TEXT NOT NULL,
  unit_price REAL NOT NULL
);
INSERT INTO products
  SELECT n,
         CASE n % 6 WHEN 0 THEN 'Café' WHEN 1 THEN 'Thé' WHEN 2 THEN 'Crème'
           WHEN 3 THEN 'Pâté' WHEN 4 THEN 'Brötchen' ELSE 'Smørrebrød' END || ' n° ' || n,
         CASE (((n + 13) * 2654435761 % 4294967291) * 40503 % 4294967291) % 5 WHEN 0 THEN 'Boissons' WHEN 1 THEN 'Épicerie' WHEN 2 THEN 'Frais'
           WHEN 3 THEN 'Boulangerie' ELSE 'Délices du Nord' END,
         round(1.5 + ((((n + 55118) * 2654435761 % 4294967291) * 40503 % 4294967291) % 9000) / 100.0, 2)
  FROM seq WHERE n <= 120;

CREATE TABLE orders (
  order_id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers,
  order_date DATE NOT NULL,
  ship_date DATE,
  channel TEXT NOT NULL
);
INSERT INTO orders
  SELECT n,
         1 + (((n + 91928) * 2654435761 % 4294967291) * 40503 % 4294967291) % 2000,
         date('2021-01-01', '+' || ((((n + 45217) * 2654435761 % 4294967291) * 40503 % 4294967291) % 1461) || ' days'),
         CASE WHEN (((n + 50152) * 2654435761 % 4294967291) * 40503 % 4294967291) % 11 = 0 THEN NULL
           ELSE date('2021-01-01', '+' || ((((n + 45217) * 2654435761 % 4294967291) * 40503 % 4294967291) % 1461 + 1 + n % 9) || ' days') END,
         CASE (((n + 97) * 2654435761 % 4294967291) * 40503 % 4294967291) % 4 WHEN 0 THEN 'Boutique' WHEN 1 THEN 'En ligne' WHEN 2 THEN 'Téléphone'
           ELSE 'Revendeur' END
  FROM seq WHERE n <= 12000;

CREATE TABLE order_lines (
  line_id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES orders,
  product_id INTEGER NOT NULL REFERENCES products,
  quantity INTEGER NOT NULL,
  discount REAL
);
INSERT INTO order_lines
  SELECT n,
         1 + (((n + 56132) * 2654435761 % 4294967291) * 40503 % 4294967291) % 12000,
         1 + (((n + 40503) * 2654435761 % 4294967291) * 40503 % 4294967291) % 120,
         1 + (((n + 69069) * 2654435761 % 4294967291) * 40503 % 4294967291) % 24,
         CASE WHEN (((n + 55118) * 2654435761 % 4294967291) * 40503 % 4294967291) % 5 = 0 THEN round(((((n + 12345) * 2654435761 % 4294967291) * 40503 % 4294967291) % 30) / 100.0, 2) ELSE NULL END
  FROM seq;

-- The rows a cube of sales reads: one per order line.
CREATE VIEW sales AS
  SELECT l.line_id, o.order_date, o.ship_date, o.channel, r.name AS region, r.country,
         c.city, c.name AS customer, c.segment, p.category, p.name AS product, l.quantity,
         round(l.quantity * p.unit_price * (1 - coalesce(l.discount, 0)), 2) AS amount
  FROM order_lines l
  JOIN orders o ON o.order_id = l.order_id
  JOIN customers c ON c.customer_id = o.customer_id
  JOIN regions r ON r.region_id = c.region_id
  JOIN products p ON p.product_id = l.product_id;

COMMIT;
