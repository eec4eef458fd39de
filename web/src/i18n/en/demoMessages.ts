// English texts of the test prompts page: the page texts, the categories and the twenty prompts.
// Every person and firm named in the prompts is invented.

export const demoMessages = {
  title: 'Test Prompts',
  subtitle:
    'Ready-made prompts that show compression, recall and trust scoring. Copy one into the chat.',
  copyAction: 'Copy',
  copiedToast: 'Copied to clipboard',
  previewMore: 'Show full text',
  previewLess: 'Show less',
  filterAll: 'All',
  categories: {
    short: 'Short prompts',
    business: 'Business prompts',
    long: 'Long documents (best compression)',
    reasoning: 'Reasoning (VRD demo)',
    recall: 'Context buildup (recall demo)',
    norwegian: 'Norwegian language',
  },
  m01: {
    label: 'Compare top three models',
    text: 'Compare GPT-4o, Claude 3.5 Sonnet and Gemini 1.5 Pro for use in a Nordic consulting firm. Three sentences per model. Focus on cost, quality on Norwegian content, and where each one shines.',
  },
  m02: {
    label: 'LinkedIn headlines',
    text: 'Write three LinkedIn headlines for a senior AI consultant targeting Nordic enterprise clients. Max 12 words each. English.',
  },
  m03: {
    label: 'AGI in 30 seconds',
    text: 'Explain AGI in 30 seconds for a non-technical CEO. Use one concrete analogy.',
  },
  m04: {
    label: 'Delivery delay email',
    text: 'Write a formal email to a major client explaining a 3-day delivery delay due to customs processing. Offer 5% compensation. Tone: professional but warm. Max 150 words.',
  },
  m05: {
    label: 'Backend interview questions',
    text: 'Generate 10 interview questions for a senior backend engineer (Node.js, Postgres, Kubernetes). Mix of technical, system-design and culture-fit. English.',
  },
  m06: {
    label: '14-day TypeScript plan',
    text: 'Make a 14-day plan that takes me from zero to confident in TypeScript at 1–2 hours a day. Give concrete goals for each day and end with a small project.',
  },
  m07: {
    label: 'Python refactor',
    text: 'Refactor this Python function: add type hints and proper error handling, and write a pytest test for it.\n\ndef fetch(url):\n    import requests\n    r = requests.get(url)\n    return r.json()',
  },
  m08: {
    label: '5 ethical AI principles',
    text: 'Generate 5 ethical guidelines for a company deploying LLMs in customer-facing roles. Cover GDPR, transparency, human oversight, bias and incident response. 1-2 sentences per guideline.',
  },
  m09: {
    label: 'Summarize research report',
    text: 'Extract the five key findings and the recommendations to the regulator from this report excerpt. Answer in bullet points and keep the numbers.\n\nAI IN NORDIC HEALTHCARE 2025 — EXCERPT\nNordlys Institute for Health Research\n\nIntroduction\nHospitals and municipal health services in Norway, Sweden, Denmark and Finland are moving artificial intelligence out of pilot projects and into daily operations. This report surveys 214 health organizations and follows 38 deployments over eighteen months, covering radiology, triage, clinical documentation and capacity planning.\n\nKey findings\n1. 61% of the organizations surveyed run at least one AI tool in production, up from 34% two years earlier.\n2. Decision support in radiology shortened reporting times by 27% on average, with no measurable loss of diagnostic accuracy.\n3. Speech-to-text documentation saved physicians 41 minutes per day, but only 44% of the users trusted the generated summaries without editing them.\n4. 72% of the projects that stalled did so because of data access and unclear legal responsibility, not because of the technology itself.\n5. Only 19% of the organizations had a routine for monitoring model performance after launch, and fewer than one in ten measured bias across patient groups.\n\nRecommendations to the regulator\n• Publish a shared Nordic framework for approving and monitoring clinical AI, aligned with the EU AI Act.\n• Require documented post-launch monitoring of accuracy, bias and drift for every high-risk system.\n• Clarify the legal responsibility of vendors, health trusts and individual clinicians when AI advice is followed.\n• Fund secure data environments where hospitals can test models on local patient data without moving it.\n• Set minimum training requirements for clinical staff before a new AI tool is put into use.',
  },
  m10: {
    label: 'Customer data analysis',
    text: 'Analyze these customer records. Find three patterns and give two concrete recommendations to reduce churn.\n\n[\n  {"customer": "Fjordlys Design", "plan": "Basic", "mrr": 490, "users": 2, "days_since_login": 41, "feature_adoption": 0.18, "support_tickets": 0, "nps": 5},\n  {"customer": "Havbris Regnskap", "plan": "Pro", "mrr": 1890, "users": 9, "days_since_login": 2, "feature_adoption": 0.71, "support_tickets": 3, "nps": 9},\n  {"customer": "Tindevik Bygg", "plan": "Enterprise", "mrr": 5400, "users": 34, "days_since_login": 1, "feature_adoption": 0.83, "support_tickets": 7, "nps": 8},\n  {"customer": "Solberg Blomster", "plan": "Basic", "mrr": 490, "users": 1, "days_since_login": 63, "feature_adoption": 0.09, "support_tickets": 2, "nps": 3},\n  {"customer": "Nordvarp Media", "plan": "Pro", "mrr": 1890, "users": 6, "days_since_login": 19, "feature_adoption": 0.34, "support_tickets": 5, "nps": 4},\n  {"customer": "Kvist Kafé", "plan": "Basic", "mrr": 490, "users": 3, "days_since_login": 5, "feature_adoption": 0.52, "support_tickets": 0, "nps": 8},\n  {"customer": "Brattli Transport", "plan": "Enterprise", "mrr": 5400, "users": 28, "days_since_login": 12, "feature_adoption": 0.41, "support_tickets": 11, "nps": 5},\n  {"customer": "Lunde Tannklinikk", "plan": "Pro", "mrr": 1890, "users": 8, "days_since_login": 3, "feature_adoption": 0.66, "support_tickets": 1, "nps": 10}\n]',
  },
  m11: {
    label: 'Action items from meeting',
    text: "Extract all action items from these meeting notes, grouped by owner and with deadlines. Mark everything that blocks the launch.\n\nWeekly product meeting — 14 October\nAttendees: Ingrid (CEO), Magnus (tech lead), Sofie (sales), Jonas (support)\n\nStatus\n- Release 2.4 is feature-complete. Magnus reports two open performance bugs in the export module.\n- Sofie has three enterprise deals in the final stage; all three ask for single sign-on before they sign.\n- Jonas says ticket volume is up 18% since the pricing change in September.\n- Ingrid wants a decision on the launch date before the end of the month.\n\nOpen support cases\n- Bølgen Logistikk: invoices are exported with the wrong VAT rate. Owner: Jonas. Must be fixed before month-end closing.\n- Hansen & Berg Regnskap: users are logged out every 15 minutes. Owner: Magnus.\n- Nordkapp Sjømat: asks for an export of all user accounts for an audit. Owner: Jonas.\n- Solvik Eiendom: the dashboard loads slowly with more than 50 users. Owner: Magnus.\n\nDecisions\n- Single sign-on moves into release 2.4; the launch may slip one week if needed.\n- Ingrid approves a temporary discount for the customers affected by the VAT bug.\n\nNext steps\n- 16 October: Magnus delivers a plan and an estimate for single sign-on.\n- 18 October: Jonas sends corrected invoices to Bølgen Logistikk.\n- 21 October: Sofie books single sign-on demos with the three enterprise prospects.\n- 25 October: Ingrid sets the final launch date based on Magnus's estimate.",
  },
  m12: {
    label: 'Contract risk analysis',
    text: "Identify the supplier's five main risks in this contract clause and suggest a mitigation for each one.\n\nClause 7 — Service levels and liability\n7.1 The Supplier guarantees an availability of 99.99% per calendar month for the platform, measured by the Customer's own monitoring tools, with no exception for planned maintenance.\n7.2 For every started hour of unavailability beyond the guaranteed level, the Supplier pays compensation of 10% of the monthly fee. The compensation has no upper limit and comes in addition to any other claim.\n7.3 The Supplier is liable without limitation for all direct and indirect losses caused by errors in the platform, including lost profit and loss of data.\n7.4 The Supplier shall notify the Customer in writing of every incident that affects the service within 30 minutes of its occurrence, at any time of day or night.\n7.5 The Customer may inspect the Supplier's premises, systems and subcontractors at 24 hours' notice. If the Supplier breaches clause 7.1 or 7.4 twice within twelve months, the Customer may terminate the agreement with immediate effect and claim its costs of moving to another supplier.",
  },
  m13: {
    label: 'Logic puzzle: three brothers',
    text: 'Three brothers. The oldest is twice as old as the youngest. The middle brother is 4 years younger than the oldest. The sum of their ages is 38. How old is each brother? Show step-by-step reasoning.',
  },
  m14: {
    label: 'AI in HR recruitment debate',
    text: 'Should AI be used for CV screening in recruitment? Argue both sides with concrete examples from the Norwegian labour market. Conclude with the most defensible position and what conditions it requires.',
  },
  m15: {
    label: 'Fact-check: Norway renewable',
    text: 'Is it true that Norway produces the most renewable energy per capita in the world? Fact-check with specific numbers from the most recent year, and cite sources.',
  },
  m16: {
    label: 'SaaS go-to-market math',
    text: 'We are launching a SaaS for the Norwegian construction industry. There are about 4,000 firms in our segment, and our revenue target for the first year is 1 million NOK. We have three price tiers: Basic at 800 NOK, Pro at 1,500 NOK and Enterprise at 3,500 NOK per month. How many customers do we need in each tier, and what conversion rates does the funnel need at each step? Show the calculation.',
  },
  m17: {
    label: 'Cache strategy for microservices',
    text: 'Our platform has three services: an authentication service handling 5,000 requests per second against a relational database, a catalog service where 95% of the traffic is reads, and a usage service writing about 200 rows per second. Where should we cache, which strategy fits each service, and what are the trade-offs? Explain your reasoning.',
  },
  m18: {
    label: 'Norwegian idiom: bjørnetjeneste',
    text: 'Translate this sentence into natural English and explain the nuance of the idiom "bjørnetjeneste": "Da sjefen lovet alle lønnsøkning før forhandlingene, gjorde han fagforeningen en bjørnetjeneste." Which English expression comes closest?',
  },
  m19: {
    label: 'Polite neighbour SMS',
    text: 'Write a polite Norwegian SMS (max 200 characters) to a neighbour about their dog barking every night this week. You do not want to seem confrontational, but it is affecting your family’s sleep.',
  },
  m20: {
    label: 'Bokmål: bok vs boka',
    text: 'What is the difference between "bok" and "boka" in Norwegian Bokmål? When is each form used, and what does the choice signal about register? Give three example sentences for each form and explain each choice.',
  },
};
