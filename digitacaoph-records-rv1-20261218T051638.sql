-- Records of database rv1 dropped by reverting analise_ph temperatura_leitura_ph conformidade_maturacao, dumped by postgres on 2026-12-18T05:16:38+00:00.
-- To put them back: deploy the same version again, then at once, as a superuser:
--   psql -d DATABASE -f digitacaoph-records-rv1-20261218T051638.sql
-- (the dumped tables are emptied first: rows a deploy wrote to them are replaced).
BEGIN;
SET LOCAL session_replication_role = replica;
DELETE FROM vorta_pec.temperatura_camara;
--
-- PostgreSQL database dump
--

\restrict yg54HhDjzRGHb9WyjWbYZv3Qsal3nWWLw2N0f4GWByf1hAuRlg3Ul9zMMIVz8JW

-- Dumped from database version 15.18 (Debian 15.18-0+deb12u1)
-- Dumped by pg_dump version 15.18 (Debian 15.18-0+deb12u1)

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

--
-- Data for Name: temperatura_camara; Type: TABLE DATA; Schema: vorta_pec; Owner: VORTA
--

COPY vorta_pec.temperatura_camara (id_temperatura_camara, id_historico_abertura_camara, data_hora, temperatura, origem, usuario, data_registro) FROM stdin;
\.


--
-- Name: sq_temperatura_camara; Type: SEQUENCE SET; Schema: vorta_pec; Owner: VORTA
--

SELECT pg_catalog.setval('vorta_pec.sq_temperatura_camara', 1, false);


--
-- PostgreSQL database dump complete
--

\unrestrict yg54HhDjzRGHb9WyjWbYZv3Qsal3nWWLw2N0f4GWByf1hAuRlg3Ul9zMMIVz8JW

COMMIT;
