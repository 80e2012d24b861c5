// The dashboard's page: renders the views the simulator streams and sends
// the controls' commands. Every text goes into the page as text
// (textContent), never as HTML: orders and trades carry what clients wrote.
"use strict";

const TOKEN = document.querySelector('meta[name="ovix-token"]').content;
const SIDES = { "0": "buy", "1": "sell" };
const STATUSES = { "0": "all traded", "1": "part traded, resting", "2": "part traded",
                   "3": "resting", "4": "not in book", "5": "cancelled", "a": "unknown" };
let stream = null;
let selectedUser = "";
let knownUsers = [];

// An element with its class and children (strings become text nodes).
function el(tag, className, ...children) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  for (const child of children) {
    node.append(child instanceof Node ? child : document.createTextNode(child == null ? "" : String(child)));
  }
  return node;
}

function number(value, digits = 2) {
  return value == null ? "—" : Number(value).toLocaleString("en", { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

function cell(value, className) {
  return el("td", className, value);
}

function sideCell(code) {
  return cell(SIDES[code] || code, SIDES[code] || "");
}

function fill(tableId, rows) {
  document.querySelector(`#${tableId} tbody`).replaceChildren(...rows);
}

function button(label, command, args, question, danger) {
  const b = el("button", danger ? "danger" : "", label);
  b.type = "button";
  b.addEventListener("click", () => send(command, args, question));
  return b;
}

async function send(command, args, question) {
  if (question && !window.confirm(question)) return;
  const answer = document.getElementById("answer");
  try {
    const response = await fetch("/dashboard/command", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Ovix-Token": TOKEN },
      body: JSON.stringify({ command, args }),
    });
    const body = await response.json();
    answer.textContent = `${command} ${args.join(" ")}: ${JSON.stringify(body)}`;
    answer.className = body.ok ? "" : "failed";
  } catch (error) {
    answer.textContent = `${command}: ${error}`;
    answer.className = "failed";
  }
}

const render = {
  instruments(rows) {
    fill("instruments", rows.map((i) => {
      const tr = el("tr", "", cell(i.id), cell(i.exchange), cell(i.status, i.status === "halted" ? "halted" : ""),
        cell(number(i.reference)), cell(number(i.last)), cell(i.volume, ""), cell(i.open_interest), el("td"));
      tr.dataset.instrument = i.id;
      tr.lastChild.append(i.status === "halted"
        ? button("resume", "resume", [i.id])
        : button("halt", "halt", [i.id], `Halt ${i.id}? Its orders will be refused.`, true));
      return tr;
    }));
  },
  books(books) {
    const ladders = Object.keys(books).sort().map((id) => {
      const book = books[id];
      const table = el("table", "ladder", el("caption", "", id));
      table.dataset.instrument = id;
      table.append(el("thead", "", el("tr", "", el("th", "", "bid lots"), el("th", "", "price"), el("th", "", "ask lots"))));
      const body = el("tbody");
      const level = (l, side) => {
        const tr = el("tr", l.own > 0 ? "own" : "",
          cell(side === "bid" ? l.volume + (l.own > 0 ? ` (${l.own} own)` : "") : "", "bid"),
          cell(number(l.price), "price"),
          cell(side === "ask" ? l.volume + (l.own > 0 ? ` (${l.own} own)` : "") : "", "ask"));
        tr.dataset.side = side;
        tr.dataset.price = l.price;
        return tr;
      };
      body.append(...book.asks.slice().reverse().map((l) => level(l, "ask")), ...book.bids.map((l) => level(l, "bid")));
      table.append(body);
      return table;
    });
    document.getElementById("books").replaceChildren(...ladders);
  },
  tape(trades) {
    fill("tape", trades.map((t) => el("tr", "", cell(t.time), cell(t.trade_id), cell(t.instrument), sideCell(t.direction),
      cell(number(t.price)), cell(t.volume), cell(t.investor))));
  },
  users(users) {
    knownUsers = users;
    const select = document.getElementById("user-select");
    const options = [el("option", "", "(none)")];
    options[0].value = "";
    for (const user of users) {
      const option = el("option", "", user);
      option.value = user;
      options.push(option);
    }
    select.replaceChildren(...options);
    select.value = selectedUser;
  },
  user(view) {
    document.getElementById("user-name").textContent = view ? view.user : "— select one above";
    const v = view || { accounts: [], positions: [], orders: [], trades: [] };
    fill("accounts", v.accounts.map((a) => {
      const tr = el("tr", "", cell(a.investor));
      for (const field of ["balance", "available", "margin", "frozen", "close_profit", "deposit", "withdraw"]) {
        const td = cell(number(a[field]));
        td.dataset.field = field;
        td.dataset.value = a[field];
        tr.append(td);
      }
      tr.dataset.investor = a.investor;
      return tr;
    }));
    if (v.accounts.length > 0 && !document.getElementById("money-investor").value) {
      document.getElementById("money-investor").value = v.accounts[0].investor;
    }
    fill("positions", v.positions.map((p) => el("tr", "", cell(p.investor), cell(p.instrument), cell(p.direction === "0" ? "long" : "short"),
      cell(p.position), cell(p.today), cell(p.yesterday), cell(number(p.cost)), cell(number(p.margin)))));
    fill("user-orders", v.orders.map((o) => {
      const tr = el("tr", "", cell(o.order_sys_id), cell(o.local_id, "text"), cell(o.time), cell(o.instrument), sideCell(o.direction),
        cell(number(o.price)), cell(o.volume), cell(o.traded), cell(o.remaining), cell(STATUSES[o.status] || o.status), cell(o.custom, "text"));
      tr.dataset.order = o.order_sys_id;
      tr.dataset.status = o.status;
      return tr;
    }));
    fill("user-trades", v.trades.map((t) => el("tr", "", cell(t.time), cell(t.trade_id), cell(t.instrument), sideCell(t.direction),
      cell(number(t.price)), cell(t.volume), cell(t.local_id, "text"))));
  },
  sessions(rows) {
    fill("sessions", rows.map((s) => {
      const tr = el("tr", "", cell(s.id), cell(s.peer), cell(s.user, "text"), cell(new Date(s.since * 1000).toLocaleTimeString("en-GB")),
        cell(s.requests), cell(s.answers), cell(s.packages_sent), cell(s.queued_bytes), cell(s.unsent_bytes),
        el("td", "", button("close", "close", [String(s.id)], `Close session ${s.id} (${s.user || s.peer})?`, true)));
      tr.dataset.session = s.id;
      return tr;
    }));
  },
  topics(rows) {
    fill("topics", rows.map((t) => el("tr", "", cell(t.series), cell(t.name), cell(t.user, "text"), cell(t.count))));
  },
  figures(f) {
    document.getElementById("day").textContent = `trading day ${f.trading_day}`;
    const items = [["orders", f.orders], ["trades", f.trades], ["orders/s", number(f.orders_per_s, 1)],
                   ["answers, last minute", f.answers_last_minute], ["answer p50", `${f.p50_us} µs`],
                   ["answer p99", `${f.p99_us} µs`], ["market data", f.market_data ? "on" : "off"]];
    document.getElementById("figures").replaceChildren(...items.flatMap(([name, value]) => {
      const dd = el("dd", "", value);
      dd.dataset.figure = name;
      return [el("dt", "", name), dd];
    }));
    drawChart(f.time, f.seconds);
  },
};

// p50 and p99 of each second of the last minute, on one linear scale.
function drawChart(now, seconds) {
  const svg = document.getElementById("latency-chart");
  const NS = "http://www.w3.org/2000/svg";
  const make = (tag, attributes, text) => {
    const node = document.createElementNS(NS, tag);
    for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
    if (text != null) node.textContent = text;
    return node;
  };
  const left = 40, right = 310, top = 8, bottom = 90;
  const top99 = Math.max(1, ...seconds.map((s) => s[3]));
  const x = (second) => left + ((second - (now - 59)) / 59) * (right - left);
  const y = (value) => bottom - (value / top99) * (bottom - top);
  const line = (index, className) => make("polyline", {
    class: className, points: seconds.map((s) => `${x(s[0]).toFixed(1)},${y(s[index]).toFixed(1)}`).join(" "),
  });
  svg.replaceChildren(
    make("line", { class: "axis", x1: left, y1: bottom, x2: right, y2: bottom }),
    make("line", { class: "axis", x1: left, y1: top, x2: left, y2: bottom }),
    make("text", { x: 2, y: top + 8 }, `${top99} µs`),
    make("text", { x: 2, y: bottom }, "0"),
    make("text", { x: left, y: 104 }, "−60 s"),
    make("text", { x: right - 20, y: 104 }, "now"),
    make("text", { x: 120, y: 104, class: "p50" }, "— p50"),
    make("text", { x: 170, y: 104, class: "p99" }, "— p99"),
    line(2, "p50"), line(3, "p99"));
}

function connect() {
  if (stream) stream.close();
  const link = document.getElementById("link");
  stream = new EventSource(`/dashboard/events?user=${encodeURIComponent(selectedUser)}`);
  stream.onopen = () => { link.textContent = "live"; link.className = "chip"; };
  stream.onerror = () => { link.textContent = "reconnecting…"; link.className = "chip off"; };
  for (const name of Object.keys(render)) {
    stream.addEventListener(name, (event) => render[name](JSON.parse(event.data)));
  }
}

function wireControls() {
  for (const b of document.querySelectorAll("button[data-command]")) {
    if (b.dataset.confirm) b.classList.add("danger");
    b.addEventListener("click", () => send(b.dataset.command, [b.dataset.args], b.dataset.confirm));
  }
  for (const b of document.querySelectorAll("button[data-money]")) {
    b.addEventListener("click", () => {
      const investor = document.getElementById("money-investor").value.trim();
      const amount = document.getElementById("money-amount").value.trim();
      const broker = selectedUser.split("/")[0];
      if (!selectedUser) {
        document.getElementById("answer").textContent = "select a user first";
        return;
      }
      send(b.dataset.money, [broker, investor, amount],
           b.dataset.money === "withdraw" ? `Withdraw ${amount} from ${broker}/${investor}?` : null);
    });
  }
  document.getElementById("delay-button").addEventListener("click", () => {
    const ms = document.getElementById("delay-ms").value.trim();
    send("delay", [ms], ms !== "0" ? `Delay every answer by ${ms} ms?` : null);
  });
  document.getElementById("day-button").addEventListener("click", () => {
    const day = document.getElementById("day-value").value.trim();
    send("trading-day", [day], `Start trading day ${day}? Every client is disconnected.`);
  });
  document.getElementById("user-select").addEventListener("change", (event) => {
    selectedUser = event.target.value;
    connect();
  });
}

wireControls();
connect();
